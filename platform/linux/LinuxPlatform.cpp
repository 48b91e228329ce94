#include "platform/linux/LinuxPlatform.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLocale>
#include <QNetworkInterface>
#include <QProcess>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTimer>
#include <cstdio>
#include <fcntl.h>
#include <pwd.h>
#include <stdexcept>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velorix::platform::linux_platform {

bool InterfaceConnectivity::isOnline() {
    const auto all = QNetworkInterface::allInterfaces();
    for (const QNetworkInterface& i : all) {
        const auto f = i.flags();
        if (!(f & QNetworkInterface::IsUp) || !(f & QNetworkInterface::IsRunning) ||
            (f & QNetworkInterface::IsLoopBack))
            continue;
        if (!i.addressEntries().isEmpty()) return true;
    }
    return false;
}

FileLockInstance::FileLockInstance(QString dir) : dir_(dir.isEmpty() ? runtimeDir() : std::move(dir)) {}

FileLockInstance::~FileLockInstance() { release(); }

QString FileLockInstance::runtimeDir() {
    const QByteArray xdg = qgetenv("XDG_RUNTIME_DIR");
    if (!xdg.isEmpty() && QFileInfo(QString::fromLocal8Bit(xdg)).isDir()) return QString::fromLocal8Bit(xdg);
    // The shared temporary directory: the lock's directory must be ours and closed to others, or
    // another user could hold the lock and make this copy believe it is already running.
    const QString fallback = QDir::tempPath() + "/velorix-" + QString::number(getuid());
    const QByteArray path = QFile::encodeName(fallback);
    ::mkdir(path.constData(), 0700);
    struct stat st {};
    if (::lstat(path.constData(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == getuid() &&
        (st.st_mode & 077) == 0)
        return fallback;
    QByteArray own = QFile::encodeName(fallback + "-XXXXXX");
    if (::mkdtemp(own.data())) return QFile::decodeName(own);
    return fallback;
}

bool FileLockInstance::isAlreadyRunning(const QString& name) {
    if (fd_ >= 0) return false;
    const QByteArray path = QFile::encodeName(QDir(dir_).filePath(name + ".lock"));
    const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return false;  // cannot tell: better run twice than never
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return true;
    }
    fd_ = fd;
    return false;
}

void FileLockInstance::release() {
    if (fd_ >= 0) {
        ::flock(fd_, LOCK_UN);
        ::close(fd_);
        fd_ = -1;
    }
}

namespace {
// The one request there is, and how long a later copy waits on a socket that takes no request
// (a running copy busy in a cycle still takes it: the system queues the connection).
constexpr char kShowRequest[] = "show\n";
constexpr int kRequestWaitMs = 3000;
// A connection that has not sent its request by then is closed: idle ones would hold a
// descriptor each for as long as the program runs.
constexpr int kIdleConnectionMs = 5000;
}  // namespace

LocalSocketChannel::LocalSocketChannel(QString dir)
    : dir_(dir.isEmpty() ? FileLockInstance::runtimeDir() : std::move(dir)) {}

LocalSocketChannel::~LocalSocketChannel() { close(); }

QString LocalSocketChannel::socketPath(const QString& name) const { return QDir(dir_).filePath(name + ".sock"); }

bool LocalSocketChannel::listen(const QString& name, std::function<void()> onShowRequest) {
    close();
    auto* server = new QLocalServer;
    // For the user alone. The socket is made in a private folder and then renamed into place,
    // which also replaces one left by a copy that ended without closing it (only the holder of
    // the lock listens).
    server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server->listen(socketPath(name))) {
        delete server;
        return false;
    }
    QObject::connect(server, &QLocalServer::newConnection, server, [server, onShowRequest] {
        while (QLocalSocket* socket = server->nextPendingConnection()) {
            QObject::connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            auto take = [server, socket, onShowRequest] {
                if (!socket->canReadLine()) {
                    if (socket->bytesAvailable() > 64) socket->abort();  // not one of ours
                    return;
                }
                const QByteArray line = socket->readLine(64);
                socket->disconnectFromServer();
                // Run after this handler, so the request may do anything, closing the channel included.
                if (line == kShowRequest) QTimer::singleShot(0, server, onShowRequest);
            };
            QObject::connect(socket, &QLocalSocket::readyRead, socket, take);
            QTimer::singleShot(kIdleConnectionMs, socket, [socket] { socket->abort(); });
            if (socket->bytesAvailable() > 0) take();
        }
    });
    server_ = server;
    return true;
}

bool LocalSocketChannel::requestShow(const QString& name) {
    QLocalSocket socket;
    socket.connectToServer(socketPath(name));
    if (!socket.waitForConnected(kRequestWaitMs)) return false;
    socket.write(kShowRequest);
    const bool sent = socket.waitForBytesWritten(kRequestWaitMs) || socket.bytesToWrite() == 0;
    socket.disconnectFromServer();
    if (socket.state() != QLocalSocket::UnconnectedState) socket.waitForDisconnected(kRequestWaitMs);
    return sent;
}

void LocalSocketChannel::close() {
    // Closing removes the socket file.
    delete server_;
    server_ = nullptr;
}

QString BuildVersion::fileVersion(const QString& path) {
    if (!QFileInfo::exists(path)) return QString();
    return QStringLiteral(VELORIX_VERSION);
}

namespace {

// Day, month and year all as numbers: a month name ("MMM") or a weekday ("ddd") is not.
bool isNumericDate(const QString& format) {
    return format.contains(QLatin1Char('d')) && format.contains(QLatin1Char('M')) &&
           format.contains(QLatin1Char('y')) && !format.contains(QLatin1String("MMM")) &&
           !format.contains(QLatin1String("ddd"));
}

}  // namespace

base::RegionalSettings LocaleRegional::settings() const {
    const QLocale loc = locale_ ? *locale_ : QLocale::system();
    base::RegionalSettings rs;
    rs.decimalSeparator = loc.decimalPoint().isEmpty() ? QChar('.') : loc.decimalPoint().at(0);
    QString date = loc.dateFormat(QLocale::ShortFormat);
    // The C/POSIX locale of services and minimal installs writes "10 Dec 2026": its blank is no
    // date separator. The neutral numeric date applies instead (its time and decimal mark already
    // are "HH:mm:ss" and ".").
    if (!isNumericDate(date)) date = QStringLiteral("dd/MM/yyyy");
    QString time = loc.timeFormat(QLocale::LongFormat);
    for (QChar c : date) {
        if (!c.isLetter()) {
            rs.dateSeparator = c;
            break;
        }
    }
    for (QChar c : time) {
        if (!c.isLetter()) {
            rs.timeSeparator = c;
            break;
        }
    }
    // The long time text has no time zone.
    time.remove(QLatin1Char('t'));
    rs.shortDateFormat = date;
    rs.longTimeFormat = time.trimmed();
    return rs;
}

void StderrErrorDisplay::showError(const QString& text) {
    std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
    std::fflush(stderr);
}

bool SelfLauncher::restartSelf() { return QProcess::startDetached(program_, args_); }

XdgAutostart::XdgAutostart(QString executable, QString dir, QStringList args)
    : executable_(std::move(executable)), dir_(dir.isEmpty() ? defaultDir() : std::move(dir)), args_(std::move(args)) {}

QString XdgAutostart::defaultDir() {
    const QByteArray xdg = qgetenv("XDG_CONFIG_HOME");
    const QString base = xdg.isEmpty() ? QDir::homePath() + "/.config" : QString::fromLocal8Bit(xdg);
    return base + "/autostart";
}

QString XdgAutostart::entryPath(const QString& name) const { return QDir(dir_).filePath(name + ".desktop"); }

bool XdgAutostart::isRegistered(const QString& name) const {
    const QFileInfo fi(entryPath(name));
    return fi.exists() || fi.isSymLink();
}

namespace {

// The Exec value of a desktop entry's [Desktop Entry] group, as written; null when it has none.
QString desktopEntryExec(const QByteArray& text) {
    bool inMain = false;
    for (const QByteArray& raw : text.split('\n')) {
        const QString line = QString::fromUtf8(raw).trimmed();
        if (line.startsWith('[')) {
            inMain = line == QLatin1String("[Desktop Entry]");
        } else if (inMain && line.startsWith(QLatin1String("Exec"))) {
            const QString rest = line.mid(4).trimmed();
            if (rest.startsWith('=')) return rest.mid(1).trimmed();
        }
    }
    return QString();
}

}  // namespace

void XdgAutostart::apply(const QString& name, bool enable) {
    const QString path = entryPath(name);
    if (!enable) {
        if (isRegistered(name) && !QFile::remove(path)) {
            throw std::runtime_error(QStringLiteral("Failed to remove '%1'").arg(path).toStdString());
        }
        return;
    }
    // Desktop entry values: backslash escapes for every string; Exec also quotes the program
    // (the quoting escapes are undone after the string escapes) and doubles "%" (field codes).
    auto escaped = [](const QString& v) {
        QString out;
        for (QChar c : v) {
            if (c == '\\')
                out += "\\\\";
            else if (c == '\n')
                out += "\\n";
            else if (c == '\t')
                out += "\\t";
            else if (c == '\r')
                out += "\\r";
            else
                out += c;
        }
        return out;
    };
    auto exec = [&](const QStringList& argv) {
        QStringList quoted;
        for (const QString& a : argv) {
            QString q;
            for (QChar c : a) {
                if (c == '"' || c == '`' || c == '$' || c == '\\') q += '\\';
                q += c;
            }
            quoted << '"' + q + '"';
        }
        return escaped(quoted.join(' ')).replace('%', "%%");
    };
    const QString command = exec(QStringList{executable_} + args_);
    // An entry of this name that already starts this program this way is left as it is (the user
    // may have changed other lines of it); one that starts it otherwise (another settings directory,
    // a moved program) would start the wrong thing at logon, and is replaced.
    const QFileInfo existing(path);
    if (isRegistered(name)) {
        QFile current(path);
        if (current.open(QIODevice::ReadOnly) && desktopEntryExec(current.readAll()) == command) return;
        // A link is replaced by a file of ours, never written through to where it points.
        if (existing.isSymLink() && !QFile::remove(path)) {
            throw std::runtime_error(QStringLiteral("Failed to set data for '%1'").arg(name).toStdString());
        }
    }
    const QString text =
        QStringLiteral(
            "[Desktop Entry]\n"
            "Type=Application\n"
            "Name=%1\n"
            "Exec=%2\n"
            "Path=%3\n"
            "Terminal=false\n"
            "X-GNOME-Autostart-enabled=true\n")
            .arg(escaped(name), command, escaped(QFileInfo(executable_).absolutePath()));
    QDir().mkpath(dir_);
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(text.toUtf8()) < 0 || !f.commit()) {
        throw std::runtime_error(QStringLiteral("Failed to set data for '%1'").arg(name).toStdString());
    }
}

QString OsReleaseSystemInfo::productName() const {
    QFile f(osRelease_);
    // Systems without /etc/os-release keep it under /usr/lib.
    if (!f.open(QIODevice::ReadOnly)) {
        if (osRelease_ != "/etc/os-release") return QString();
        f.setFileName("/usr/lib/os-release");
        if (!f.open(QIODevice::ReadOnly)) return QString();
    }
    while (!f.atEnd()) {
        const QString line = QString::fromUtf8(f.readLine()).trimmed();
        if (!line.startsWith("PRETTY_NAME=")) continue;
        // Shell-style value: single quotes literal, double quotes with \ escapes of " \ $ `.
        const QString v = line.mid(12);
        if (v.size() >= 2 && v.front() == '\'' && v.back() == '\'') return v.mid(1, v.size() - 2);
        if (v.size() >= 2 && v.front() == '"' && v.back() == '"') {
            QString out;
            for (qsizetype i = 1; i < v.size() - 1; ++i) {
                if (v[i] == '\\' && i + 1 < v.size() - 1 && QStringLiteral("\"\\$`").contains(v[i + 1])) ++i;
                out += v[i];
            }
            return out;
        }
        return v;
    }
    return QString();
}

QString OsReleaseSystemInfo::userName() const {
    if (const passwd* pw = getpwuid(geteuid()); pw && pw->pw_name) return QString::fromLocal8Bit(pw->pw_name);
    return QString::fromLocal8Bit(qgetenv("USER"));
}

void CommandSound::playAsync(const QString& path) {
    if (!QFileInfo::exists(path)) return;
    for (const char* player : {"paplay", "pw-play", "aplay"}) {
        const QString exe = QStandardPaths::findExecutable(player);
        if (exe.isEmpty()) continue;
        QStringList args;
        if (QString(player) == "aplay") args << "-q";
        args << path;
        QProcess::startDetached(exe, args);
        return;
    }
}

Platform headlessPlatform(const QString& executable, const QStringList& restartArgs) {
    return Platform{std::make_shared<SystemClock>(),
                    std::make_shared<InterfaceConnectivity>(),
                    std::make_shared<FileLockInstance>(),
                    std::make_shared<BuildVersion>(),
                    std::make_shared<LocaleRegional>(),
                    std::make_shared<StderrErrorDisplay>(),
                    std::make_shared<NoTray>(),
                    std::make_shared<NoMessageBox>(),
                    std::make_shared<SelfLauncher>(executable, restartArgs),
                    std::make_shared<XdgAutostart>(executable, QString(), restartArgs),
                    std::make_shared<OsReleaseSystemInfo>(),
                    std::make_shared<CommandSound>(),
                    std::make_shared<NoInstanceChannel>()};
}

}  // namespace velorix::platform::linux_platform
