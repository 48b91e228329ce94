#pragma once
// Work handed to the thread an object lives on. The work itself goes through a queue under a
// standard mutex, and Qt's queued call only wakes the thread: the hand-over is one a thread
// checker sees (Qt's own locks are invisible to it), and each piece of work runs once, in order.

#include <QObject>
#include <deque>
#include <functional>
#include <mutex>

namespace velorix::shell {

class Mailbox : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    // From any thread; runs `work` on this object's thread, after what was posted before.
    void post(std::function<void()> work);

private:
    Q_INVOKABLE void runOne();

    std::mutex mutex_;
    std::deque<std::function<void()>> work_;
};

}  // namespace velorix::shell
