#pragma once
// A MariaDB server of the test's own that speaks TLS: a fresh data directory, a certificate for
// 127.0.0.1 issued by a CA made on the spot, and one database with the store's stock table and a
// user of its own. Run as a child process on a free loopback port and ended by its pid; the shared
// test server stays without TLS, as most store servers are.

#include <QString>
#include <QTemporaryDir>

#include <sys/types.h>

namespace velorix::testing {

class PrivateMariadb {
public:
    // Starts the server and waits until it listens. Throws std::runtime_error, with the server's
    // log, when it cannot.
    PrivateMariadb();
    ~PrivateMariadb();
    PrivateMariadb(const PrivateMariadb&) = delete;
    PrivateMariadb& operator=(const PrivateMariadb&) = delete;

    int port() const { return port_; }
    QString server() const { return QStringLiteral("127.0.0.1:%1").arg(port_); }
    QString database() const { return QStringLiteral("loja"); }
    QString user() const { return QStringLiteral("loja_tls"); }
    QString password() const { return QStringLiteral("senha-da-loja-tls"); }
    // The CA that issued the server's certificate, and another one that did not.
    QString caFile() const;
    QString otherCaFile() const;

private:
    QTemporaryDir dir_;
    int port_ = 0;
    pid_t pid_ = -1;
};

}  // namespace velorix::testing
