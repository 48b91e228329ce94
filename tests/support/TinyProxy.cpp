#include "TinyProxy.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QStandardPaths>

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <stdexcept>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace velorix::testing {

namespace {

using Clock = std::chrono::steady_clock;

[[noreturn]] void fail(const QString& what) { throw std::runtime_error(what.toStdString()); }

bool accepts(int port) {
    const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (s < 0) return false;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(uint16_t(port));
    const bool ok = ::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    ::close(s);
    return ok;
}

QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

}  // namespace

int FreeLoopbackPort() {
    const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (s < 0) fail(QStringLiteral("socket: %1").arg(std::strerror(errno)));
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    const bool ok = ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
                    ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len) == 0;
    ::close(s);
    if (!ok) fail(QStringLiteral("no free loopback port: %1").arg(std::strerror(errno)));
    return ntohs(a.sin_port);
}

TinyProxy::TinyProxy(Options options) : options_(std::move(options)) {
    if (!dir_.isValid()) fail(QStringLiteral("no temporary directory for the proxy"));
    // Another process may take the chosen port before tinyproxy binds it.
    for (int attempt = 1;; ++attempt) {
        try {
            start();
            return;
        } catch (const std::runtime_error&) {
            if (attempt == 3) throw;
        }
    }
}

TinyProxy::~TinyProxy() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    int status = 0;
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    while (::waitpid(pid_, &status, WNOHANG) == 0) {
        if (Clock::now() > deadline) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

void TinyProxy::start() {
    const QString program = QStandardPaths::findExecutable(QStringLiteral("tinyproxy"), {"/usr/bin", "/usr/sbin"});
    if (program.isEmpty()) fail(QStringLiteral("tinyproxy is not installed (scripts/install-deps installs it)"));

    const QDir d(dir_.path());
    port_ = FreeLoopbackPort();
    QByteArray conf = "Port " + QByteArray::number(port_) +
                      "\nListen 127.0.0.1\nAllow 127.0.0.1\nTimeout 60\nMaxClients 20\nLogLevel Connect\n"
                      "LogFile \"" +
                      d.filePath("proxy.log").toLocal8Bit() + "\"\n";
    if (!options_.user.isEmpty())
        conf += "BasicAuth " + options_.user.toUtf8() + ' ' + options_.password.toUtf8() + '\n';
    for (int p : options_.connectPorts) conf += "ConnectPort " + QByteArray::number(p) + '\n';
    QFile f(d.filePath("tinyproxy.conf"));
    if (!f.open(QIODevice::WriteOnly) || f.write(conf) != conf.size())
        fail(QStringLiteral("cannot write the proxy's configuration"));
    f.close();

    // Everything the child needs is prepared here: between fork and exec only async-signal-safe
    // calls are allowed.
    const QByteArray exe = program.toLocal8Bit();
    const QByteArray confPath = f.fileName().toLocal8Bit();
    char* argv[] = {const_cast<char*>(exe.constData()), const_cast<char*>("-d"), const_cast<char*>("-c"),
                    const_cast<char*>(confPath.constData()), nullptr};
    const QByteArray outPath = d.filePath("output.log").toLocal8Bit();
    const int outFd = ::open(outPath.constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (outFd < 0) fail(QStringLiteral("cannot open %1").arg(QString::fromLocal8Bit(outPath)));
    const int nullFd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    const pid_t parent = ::getpid();

    const pid_t pid = ::fork();
    if (pid < 0) {
        ::close(outFd);
        if (nullFd >= 0) ::close(nullFd);
        fail(QStringLiteral("fork: %1").arg(std::strerror(errno)));
    }
    if (pid == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != parent) ::_exit(127);
        if (nullFd >= 0) ::dup2(nullFd, 0);
        ::dup2(outFd, 1);
        ::dup2(outFd, 2);
        ::syscall(SYS_close_range, 3u, ~0u, 0u);
        ::execv(argv[0], argv);
        ::_exit(127);
    }
    ::close(outFd);
    if (nullFd >= 0) ::close(nullFd);
    pid_ = pid;

    const auto deadline = Clock::now() + std::chrono::seconds(20);
    while (!accepts(port_)) {
        int status = 0;
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            fail(QStringLiteral("tinyproxy ended at start (status %1): %2").arg(status).arg(log()));
        }
        if (Clock::now() > deadline) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, &status, 0);
            pid_ = -1;
            fail(QStringLiteral("tinyproxy did not listen on port %1 in time: %2").arg(port_).arg(log()));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

QString TinyProxy::url() const {
    const QString auth = options_.user.isEmpty() ? QString() : options_.user + ':' + options_.password + '@';
    return "http://" + auth + "127.0.0.1:" + QString::number(port_);
}

QStringList TinyProxy::tunnels() const {
    static const QRegularExpression connect(QStringLiteral(": CONNECT (\\S+) HTTP/"));
    QStringList found;
    for (auto it = connect.globalMatch(QString::fromLocal8Bit(readAll(QDir(dir_.path()).filePath("proxy.log"))));
         it.hasNext();) {
        found << it.next().captured(1);
    }
    return found;
}

QString TinyProxy::log() const {
    const QDir d(dir_.path());
    return QString::fromLocal8Bit(readAll(d.filePath("output.log")) + readAll(d.filePath("proxy.log")));
}

}  // namespace velorix::testing
