#include "ChildServer.h"

#include <arpa/inet.h>
#include <cerrno>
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

extern char** environ;

namespace velorix::testing {

namespace {

[[noreturn]] void fail(const QString& what) { throw std::runtime_error(what.toStdString()); }

sockaddr_in loopback(int port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(uint16_t(port));
    return a;
}

}  // namespace

int FreeLoopbackPort() {
    const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (s < 0) fail(QStringLiteral("socket: %1").arg(std::strerror(errno)));
    sockaddr_in a = loopback(0);
    socklen_t len = sizeof a;
    const bool ok = ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
                    ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len) == 0;
    ::close(s);
    if (!ok) fail(QStringLiteral("no free loopback port: %1").arg(std::strerror(errno)));
    return ntohs(a.sin_port);
}

int ListenOnLoopback(int& port, int backlog) {
    const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (s < 0) fail(QStringLiteral("socket: %1").arg(std::strerror(errno)));
    sockaddr_in a = loopback(0);
    socklen_t len = sizeof a;
    if (::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(s, backlog) != 0 ||
        ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
        const int e = errno;
        ::close(s);
        fail(QStringLiteral("cannot listen on 127.0.0.1: %1").arg(std::strerror(e)));
    }
    port = ntohs(a.sin_port);
    return s;
}

bool LoopbackAccepts(int port) {
    const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (s < 0) return false;
    const sockaddr_in a = loopback(port);
    const bool ok = ::connect(s, reinterpret_cast<const sockaddr*>(&a), sizeof a) == 0;
    ::close(s);
    return ok;
}

pid_t StartChildServer(const ChildServer& server) {
    // Everything the child needs is prepared here: between fork and exec only async-signal-safe
    // calls are allowed.
    std::vector<char*> argv, envp;
    for (const std::string& a : server.argv) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    for (const std::string& e : server.env) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    char** const childEnv = server.env.empty() ? environ : envp.data();
    const QByteArray outPath = server.outputPath.toLocal8Bit();
    const int outFd = ::open(outPath.constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (outFd < 0) fail(QStringLiteral("cannot open %1").arg(server.outputPath));
    const int nullFd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    const pid_t parent = ::getpid();

    const pid_t pid = ::fork();
    if (pid < 0) {
        ::close(outFd);
        if (nullFd >= 0) ::close(nullFd);
        fail(QStringLiteral("fork: %1").arg(std::strerror(errno)));
    }
    if (pid == 0) {
        // The server must not outlive the test, whatever way the test ends.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != parent) ::_exit(127);
        if (nullFd >= 0) ::dup2(nullFd, 0);
        ::dup2(outFd, 1);
        ::dup2(outFd, 2);
        // No descriptor of the test (its sockets, the panel's listener) leaks into the server.
        ::syscall(SYS_close_range, 3u, ~0u, 0u);
        ::execve(argv[0], argv.data(), childEnv);
        ::_exit(127);
    }
    ::close(outFd);
    if (nullFd >= 0) ::close(nullFd);

    auto output = [&] { return server.output ? server.output() : QString(); };
    const auto deadline = std::chrono::steady_clock::now() + server.startTimeout;
    while (!LoopbackAccepts(server.port)) {
        int status = 0;
        if (::waitpid(pid, &status, WNOHANG) == pid) {
            fail(QStringLiteral("%1 ended at start (status %2): %3").arg(server.name).arg(status).arg(output()));
        }
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            fail(QStringLiteral("%1 did not listen on port %2 in time: %3")
                     .arg(server.name)
                     .arg(server.port)
                     .arg(output()));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return pid;
}

void StopChildServer(pid_t pid, int signal) {
    ::kill(pid, signal);
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (::waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

}  // namespace velorix::testing
