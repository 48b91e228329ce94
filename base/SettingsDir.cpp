#include "base/SettingsDir.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace velorix::base {

namespace {

bool hasSettings(const QString& dir) {
    const QDir d(dir);
    return QFileInfo::exists(d.filePath("Banco.ini")) || QFileInfo::exists(d.filePath("app.ini"));
}

}  // namespace

bool IsSystemProgramDir(const QString& dir) {
    const QString d = QDir::cleanPath(QDir(dir).absolutePath());
    static const QStringList system = {"/bin",      "/sbin",      "/usr/bin", "/usr/sbin", "/usr/local/bin",
                                       "/usr/local/sbin", "/usr/games", "/usr/libexec"};
    if (system.contains(d)) return true;
    // /opt/<package>/bin
    const QStringList parts = d.split('/', Qt::SkipEmptyParts);
    return parts.size() == 3 && parts[0] == QLatin1String("opt") && parts[2] == QLatin1String("bin");
}

QString chooseSettingsDir(const QString& programDir, bool programDirWritable, const QString& userDir) {
    if (!programDirWritable || IsSystemProgramDir(programDir)) return userDir;
    if (!hasSettings(programDir) && hasSettings(userDir)) return userDir;
    return programDir;
}

QString userSettingsDir() {
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)).filePath("velorix");
}

}  // namespace velorix::base
