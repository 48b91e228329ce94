#include "base/WindowEvents.h"

#include <QCoreApplication>
#include <QThread>

namespace velorix::base {

void ProcessWindowEvents() {
    const QCoreApplication* app = QCoreApplication::instance();
    if (app && app->thread() == QThread::currentThread()) QCoreApplication::processEvents();
}

}  // namespace velorix::base
