#include "base/StatePaths.h"

#include <QDir>

namespace velorix::base {

QString StateDirectory(const QString& commandLineDir) {
    if (!commandLineDir.isEmpty()) return QDir(commandLineDir).filePath("log");
    const QByteArray xdg = qgetenv("XDG_STATE_HOME");
    // A relative value is invalid by the XDG rules and is ignored.
    const QString base = !xdg.isEmpty() && QDir::isAbsolutePath(QString::fromLocal8Bit(xdg))
                             ? QString::fromLocal8Bit(xdg)
                             : QDir::homePath() + "/.local/state";
    return QDir(base).filePath("velorix");
}

}  // namespace velorix::base
