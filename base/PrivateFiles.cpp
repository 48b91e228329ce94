#include "base/PrivateFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velorix::base {

namespace {

QByteArray encoded(const QString& path) { return QFile::encodeName(path); }

QString systemError(int err) { return QString::fromLocal8Bit(std::strerror(err)); }

bool writeAll(int fd, const QByteArray& data) {
    qsizetype done = 0;
    while (done < data.size()) {
        const ssize_t n = ::write(fd, data.constData() + done, size_t(data.size() - done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += n;
    }
    return true;
}

}  // namespace

bool MakePrivateDir(const QString& path) {
    const QString clean = QDir::cleanPath(QDir(path).absolutePath());
    QString sofar;
    for (const QString& part : clean.split('/', Qt::SkipEmptyParts)) {
        sofar += '/' + part;
        if (::mkdir(encoded(sofar).constData(), 0700) != 0 && errno != EEXIST) return false;
    }
    return QFileInfo(clean).isDir();
}

QString RefusedFileText(const QString& path, bool isLink) {
    return isLink ? QStringLiteral("Recusado: %1 é um link, não um arquivo do programa; nada foi gravado através dele "
                                   "(apague o link)")
                        .arg(path)
                  : QStringLiteral("Recusado: %1 não é um arquivo comum; nada foi gravado nele").arg(path);
}

bool ReplaceFile(const QString& path, const QByteArray& data, QString* error, bool* refused) {
    const QFileInfo info(path);
    const QByteArray dirName = encoded(info.absolutePath());
    const QByteArray name = encoded(info.fileName());
    const auto fail = [&](const QString& why, bool wasRefused = false) {
        if (error) *error = why;
        if (refused) *refused = wasRefused;
        return false;
    };
    const int dir = ::open(dirName.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) return fail(QStringLiteral("%1: %2").arg(info.absolutePath(), systemError(errno)));

    mode_t mode = 0600;
    struct stat st {};
    if (::fstatat(dir, name.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
        if (!S_ISREG(st.st_mode)) {
            ::close(dir);
            return fail(RefusedFileText(path, S_ISLNK(st.st_mode)), true);
        }
        mode = st.st_mode & 07777;
    }
    QByteArray temp;
    int fd = -1;
    for (int attempt = 0; attempt < 20 && fd < 0; ++attempt) {
        // The kernel's randomness and the pid: a forked copy must not walk the same names as its
        // parent, or another copy killed in the middle of a save.
        temp = '.' + name + '.' + QByteArray::number(::getpid()) + '.' +
               QByteArray::number(QRandomGenerator::system()->generate64(), 16) + ".tmp";
        fd = ::openat(dir, temp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) {
        const int err = errno;
        ::close(dir);
        return fail(systemError(err));
    }
    bool ok = ::fchmod(fd, mode) == 0 && writeAll(fd, data) && ::fsync(fd) == 0;
    int err = ok ? 0 : errno;
    if (::close(fd) != 0 && ok) ok = false, err = errno;
    // The rename replaces whatever name stands there; a link planted since the check above is
    // replaced, never written through.
    if (ok && ::renameat(dir, temp.constData(), dir, name.constData()) != 0) ok = false, err = errno;
    if (!ok) ::unlinkat(dir, temp.constData(), 0);
    ::close(dir);
    return ok ? true : fail(systemError(err));
}

bool ReadRegularFile(const QString& path, QByteArray& data, QString* error, bool* missing) {
    if (missing) *missing = false;
    const int fd = ::open(encoded(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        const int err = errno;
        if (missing && (err == ENOENT || err == ENOTDIR)) {
            *missing = true;
            return false;
        }
        if (error) *error = systemError(err);
        return false;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        if (error) *error = S_ISDIR(st.st_mode) ? QStringLiteral("it is a directory") : RefusedFileText(path, false);
        return false;
    }
    data.clear();
    char buf[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            const int err = errno;
            ::close(fd);
            if (error) *error = systemError(err);
            return false;
        }
        if (n == 0) break;
        data.append(buf, n);
    }
    ::close(fd);
    return true;
}

int OpenForAppend(int dirFd, const QString& dirPath, const char* name, QString* error) {
    const QString path = QDir(dirPath).filePath(QString::fromLocal8Bit(name));
    const int fd =
        ::openat(dirFd, name, O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0600);
    if (fd < 0) {
        const int err = errno;
        if (error) *error = err == ELOOP ? RefusedFileText(path, true)
                                         : QStringLiteral("Unable to open %1: %2").arg(path, systemError(err));
        return -1;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        if (error) *error = RefusedFileText(path, false);
        return -1;
    }
    return fd;
}

QStringList DirectoryWarnings(const QStringList& dirs) {
    QStringList out;
    QStringList seen;
    for (const QString& d : dirs) {
        if (d.isEmpty() || seen.contains(d)) continue;
        seen << d;
        struct stat st {};
        if (::stat(encoded(d).constData(), &st) != 0) continue;
        if (st.st_uid != ::geteuid()) {
            out << QStringLiteral("Aviso: a pasta %1 pertence a outro usuário (uid %2), que pode ler e trocar as "
                                  "configurações e o log do programa: use uma pasta deste usuário")
                       .arg(d)
                       .arg(st.st_uid);
        }
        if (st.st_mode & S_IWOTH) {
            out << QStringLiteral("Aviso: a pasta %1 pode ser alterada por qualquer usuário (permissões %2): outra "
                                  "conta pode trocar as configurações e o log do programa; feche-a com chmod o-w")
                       .arg(d)
                       .arg(st.st_mode & 07777, 4, 8, QLatin1Char('0'));
        }
    }
    return out;
}

}  // namespace velorix::base
