#pragma once
// A real HTTP proxy between the program and the panel stand-in: Debian's tinyproxy, run as a
// child process on a free loopback port with a configuration of its own in a temporary directory,
// and ended by its pid (it also dies with the test process, so a crashed test leaves none behind).

#include <QList>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include "ChildServer.h"

#include <sys/types.h>

namespace velorix::testing {

class TinyProxy {
public:
    struct Options {
        // With a user, every request must carry these Basic credentials.
        QString user;
        QString password;
        // The ports CONNECT may open a tunnel to (an https panel's port); empty: any port.
        QList<int> connectPorts;
    };

    // Starts the proxy and waits until it listens. Throws std::runtime_error, with the proxy's
    // output, when it cannot.
    explicit TinyProxy(Options options);
    ~TinyProxy();
    TinyProxy(const TinyProxy&) = delete;
    TinyProxy& operator=(const TinyProxy&) = delete;

    int port() const { return port_; }
    // "http://user:password@127.0.0.1:port" ("http://127.0.0.1:port" without a user).
    QString url() const;
    // The targets of the CONNECT requests received so far ("127.0.0.1:443"), oldest first.
    QStringList tunnels() const;
    QString log() const;

private:
    void start();

    Options options_;
    QTemporaryDir dir_;
    int port_ = 0;
    pid_t pid_ = -1;
};

}  // namespace velorix::testing
