#include "shell/Mailbox.h"

#include <QMetaObject>

namespace velorix::shell {

void Mailbox::post(std::function<void()> work) {
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        work_.push_back(std::move(work));
    }
    QMetaObject::invokeMethod(this, "runOne", Qt::QueuedConnection);
}

void Mailbox::runOne() {
    std::function<void()> work;
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        if (work_.empty()) return;
        work = std::move(work_.front());
        work_.pop_front();
    }
    work();
}

}  // namespace velorix::shell
