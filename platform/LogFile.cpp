#include "platform/LogFile.h"

#include "base/Formats.h"
#include "base/PrivateFiles.h"
#include "base/StatePaths.h"
#include "base/VisibleText.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velorix::platform {

namespace {

// velorix.log, velorix.1.log, velorix.2.log...
QByteArray fileName(std::size_t index) {
    return index == 0 ? QByteArray(base::kLogFileName) : "velorix." + QByteArray::number(qulonglong(index)) + ".log";
}

}  // namespace

LogFile::LogFile(const QString& dir, std::size_t maxBytes, std::size_t rotatedFiles)
    : dir_(dir), path_(QDir(dir).filePath(base::kLogFileName)), maxBytes_(maxBytes), rotatedFiles_(rotatedFiles) {
    if (!base::MakePrivateDir(dir)) {
        error_ = QStringLiteral("Não foi possível criar a pasta do log %1: confira o dono e as permissões dela e da "
                                "pasta acima; até lá nada é gravado no log.")
                     .arg(dir);
        return;
    }
    dirFd_ = ::open(QFile::encodeName(dir).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd_ < 0) {
        error_ = QStringLiteral("Não foi possível abrir a pasta do log %1: confira o dono e as permissões dela; até lá "
                                "nada é gravado no log.")
                     .arg(dir);
        return;
    }
    openCurrent();
}

LogFile::~LogFile() {
    if (fd_ >= 0) ::close(fd_);
    if (dirFd_ >= 0) ::close(dirFd_);
}

bool LogFile::openCurrent() {
    fd_ = base::OpenForAppend(dirFd_, dir_, base::kLogFileName, &error_);
    if (fd_ < 0) return false;
    struct stat st {};
    size_ = ::fstat(fd_, &st) == 0 ? std::size_t(st.st_size) : 0;
    error_.clear();
    return true;
}

// velorix.log becomes velorix.1.log, each older one moves one up and the oldest goes. Names are
// renamed inside the directory: a link standing at one of them is moved or replaced, never
// followed.
void LogFile::rotate() {
    ::close(fd_);
    fd_ = -1;
    for (std::size_t i = rotatedFiles_; i > 0; --i) {
        const QByteArray from = fileName(i - 1), to = fileName(i);
        struct stat st {};
        if (::fstatat(dirFd_, from.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        ::unlinkat(dirFd_, to.constData(), 0);
        ::renameat(dirFd_, from.constData(), dirFd_, to.constData());
    }
    if (rotatedFiles_ == 0) ::unlinkat(dirFd_, base::kLogFileName, 0);
    openCurrent();
}

QString LogFile::timeText(const QDateTime& when) { return base::IsoLocalTime(when); }

void LogFile::write(const QDateTime& when, const QString& tag, const QString& text) {
    if (text.isEmpty()) return;
    const std::lock_guard<std::mutex> lock(mutex_);
    if (fd_ < 0) return;
    static const QRegularExpression breaks(QStringLiteral("\r\n|\n|\r"));
    const QString head = timeText(when) + " [" + tag + "] ";
    for (const QString& line : text.split(breaks, Qt::SkipEmptyParts)) {
        const QByteArray bytes = (head + base::VisibleText(line)).toUtf8() + '\n';
        if (size_ > 0 && size_ + std::size_t(bytes.size()) > maxBytes_) {
            rotate();
            if (fd_ < 0) return;
        }
        // One write per line: a kill leaves whole lines only.
        qsizetype done = 0;
        while (done < bytes.size()) {
            const ssize_t n = ::write(fd_, bytes.constData() + done, size_t(bytes.size() - done));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            done += n;
        }
        size_ += std::size_t(done);
    }
}

}  // namespace velorix::platform
