#pragma once
// For an object that may be used only on the thread that made it: a Qt SQL connection belongs to
// its creating thread, and a libcurl handle may not be used by two threads at once.

#include <atomic>

class QThread;

namespace velorix::base {

class ThreadBound {
public:
    // Bound to the calling thread.
    ThreadBound();
    // Call at each use. On another thread: a failed assertion in debug builds, and in every
    // build counted in offThreadUses().
    void check(const char* what) const;
    // Uses off their thread since the program started (0 in a sound program).
    static int offThreadUses();

private:
    QThread* owner_;
    static std::atomic<int> offThread_;
};

}  // namespace velorix::base
