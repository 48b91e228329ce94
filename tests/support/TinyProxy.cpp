#include "TinyProxy.h"

#include "ChildServer.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QStandardPaths>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <stdexcept>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace velorix::testing {

namespace {

[[noreturn]] void fail(const QString& what) { throw std::runtime_error(what.toStdString()); }

QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

}  // namespace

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
    if (pid_ > 0) StopChildServer(pid_, SIGTERM);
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

    ChildServer server;
    server.name = QStringLiteral("tinyproxy");
    server.argv = {program.toStdString(), "-d", "-c", f.fileName().toStdString()};
    server.outputPath = d.filePath("output.log");
    server.port = port_;
    server.output = [this] { return log(); };
    pid_ = StartChildServer(server);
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
