#include "base/ThreadBound.h"

#include <QThread>
#include <QtGlobal>

namespace velorix::base {

std::atomic<int> ThreadBound::offThread_{0};

ThreadBound::ThreadBound() : owner_(QThread::currentThread()) {}

void ThreadBound::check(const char* what) const {
    if (QThread::currentThread() == owner_) return;
    offThread_.fetch_add(1);
    Q_ASSERT_X(false, what, "used off the thread that made it");
    Q_UNUSED(what);
}

int ThreadBound::offThreadUses() { return offThread_.load(); }

}  // namespace velorix::base
