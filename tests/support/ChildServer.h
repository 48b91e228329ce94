#pragma once
// A server the tests run as a child process of their own: started tied to the test (it dies with
// it), with its output in a file, and waited for until it listens on its loopback port.

#include <QString>

#include <chrono>
#include <functional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace velorix::testing {

// A loopback port nobody listens on right now: a connection to it is refused.
int FreeLoopbackPort();

// A socket listening on 127.0.0.1 on a port the kernel picks (written to `port`), for the tests'
// own stand-in servers; the caller closes it. Throws std::runtime_error when it cannot listen.
int ListenOnLoopback(int& port, int backlog = 16);

// True when something accepts connections on 127.0.0.1:port.
bool LoopbackAccepts(int port);

struct ChildServer {
    QString name;  // for the messages: "tinyproxy", "the test Firebird server"
    std::vector<std::string> argv;
    // Empty: this process's environment.
    std::vector<std::string> env;
    QString outputPath;  // stdout and stderr, appended
    int port = 0;
    std::chrono::milliseconds startTimeout{20000};
    // What to add to a failure message: the server's output or log.
    std::function<QString()> output;
};

// Starts the server and waits until it listens on its port; returns its pid. Throws
// std::runtime_error, with the server's output, when it ends or does not listen in time (it is
// then killed).
pid_t StartChildServer(const ChildServer& server);

// Sends `signal` to the server and waits for it to end; after 10 seconds it is killed.
void StopChildServer(pid_t pid, int signal);

}  // namespace velorix::testing
