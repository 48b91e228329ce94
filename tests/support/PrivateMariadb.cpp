#include "PrivateMariadb.h"

#include "ChildServer.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>

#include <mysql.h>

#include <csignal>
#include <stdexcept>
#include <unistd.h>

namespace velorix::testing {

namespace {

[[noreturn]] void fail(const QString& what) { throw std::runtime_error(what.toStdString()); }

QString readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

void run(const QString& program, const QStringList& args, const QString& dir) {
    QProcess p;
    p.setWorkingDirectory(dir);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        fail(program + " " + args.join(' ') + " failed: " + QString::fromLocal8Bit(p.readAll()));
}

QString userName() {
    const QByteArray u = qgetenv("USER");
    if (!u.isEmpty()) return QString::fromLocal8Bit(u);
    return getuid() == 0 ? QStringLiteral("root") : QString::number(getuid());
}

}  // namespace

PrivateMariadb::PrivateMariadb() {
    if (!dir_.isValid()) fail(QStringLiteral("no temporary directory for the private MariaDB"));
    const QDir d(dir_.path());
    const QString server = QStandardPaths::findExecutable("mariadbd", {"/usr/sbin", "/usr/bin"});
    if (server.isEmpty()) fail(QStringLiteral("mariadbd is missing (scripts/install-deps installs mariadb-server)"));

    // A CA, a server certificate for 127.0.0.1 signed by it, and a CA that signed nothing.
    const QString subj = QStringLiteral("-subj");
    run("openssl", {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", "ca.key", "-out", "ca.pem", "-days",
                    "2", subj, "/CN=Velorix test store CA"},
        d.path());
    run("openssl", {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", "other.key", "-out", "other.pem",
                    "-days", "2", subj, "/CN=Velorix test other CA"},
        d.path());
    run("openssl", {"req", "-newkey", "rsa:2048", "-nodes", "-keyout", "server.key", "-out", "server.csr", subj,
                    "/CN=127.0.0.1"},
        d.path());
    QFile ext(d.filePath("server.ext"));
    if (!ext.open(QIODevice::WriteOnly) || ext.write("subjectAltName=IP:127.0.0.1,DNS:localhost\n") < 0)
        fail(QStringLiteral("cannot write the certificate extensions"));
    ext.close();
    run("openssl", {"x509", "-req", "-in", "server.csr", "-CA", "ca.pem", "-CAkey", "ca.key", "-CAcreateserial",
                    "-out", "server.pem", "-days", "2", "-extfile", "server.ext"},
        d.path());

    const QString me = userName();
    QStringList asRoot;
    if (getuid() == 0) asRoot << "--user=root";
    run("mariadb-install-db", QStringList{"--no-defaults", "--datadir=" + d.filePath("data")} + asRoot +
                                  QStringList{"--auth-root-authentication-method=socket",
                                              "--auth-root-socket-user=" + me, "--skip-test-db"},
        d.path());

    const QString socket = d.filePath("mysqld.sock");
    port_ = FreeLoopbackPort();
    ChildServer child;
    child.name = QStringLiteral("the private MariaDB server");
    child.argv = {server.toStdString(), "--no-defaults"};
    for (const QString& a : asRoot) child.argv.push_back(a.toStdString());
    for (const QString& a : {"--datadir=" + d.filePath("data"), QStringLiteral("--bind-address=127.0.0.1"),
                             "--port=" + QString::number(port_), "--socket=" + socket,
                             "--pid-file=" + d.filePath("mysqld.pid"), QStringLiteral("--skip-name-resolve"),
                             QStringLiteral("--innodb-buffer-pool-size=16M"), "--ssl-cert=" + d.filePath("server.pem"),
                             "--ssl-key=" + d.filePath("server.key"), "--ssl-ca=" + d.filePath("ca.pem")})
        child.argv.push_back(a.toStdString());
    child.outputPath = d.filePath("mysqld.log");
    child.port = port_;
    child.startTimeout = std::chrono::milliseconds(60000);
    child.output = [path = child.outputPath] { return readAll(path); };
    pid_ = StartChildServer(child);

    MYSQL* m = mysql_init(nullptr);
    const QByteArray sock = socket.toLocal8Bit(), admin = me.toLocal8Bit();
    const bool ok = m && mysql_real_connect(m, "localhost", admin.constData(), nullptr, nullptr, 0, sock.constData(), 0);
    const QString statements[] = {
        "CREATE DATABASE " + database(),
        QStringLiteral("CREATE TABLE %1.produto_estoque (id INT AUTO_INCREMENT PRIMARY KEY, produto VARCHAR(60) NOT "
                       "NULL DEFAULT '', registro VARCHAR(20), tamanho VARCHAR(20), cor VARCHAR(20), quantidade INT "
                       "NOT NULL DEFAULT 0)")
            .arg(database()),
        QStringLiteral("CREATE USER '%1'@'127.0.0.1' IDENTIFIED VIA mysql_native_password USING PASSWORD('%2')")
            .arg(user(), password()),
        QStringLiteral("GRANT ALL ON %1.* TO '%2'@'127.0.0.1'").arg(database(), user()),
    };
    QString error = ok ? QString() : QString::fromUtf8(m ? mysql_error(m) : "out of memory");
    for (const QString& s : statements) {
        if (!error.isEmpty()) break;
        if (mysql_query(m, s.toUtf8().constData()) != 0) error = QString::fromUtf8(mysql_error(m));
    }
    if (m) mysql_close(m);
    if (!error.isEmpty()) {
        StopChildServer(pid_, SIGTERM);
        pid_ = -1;
        fail("cannot set up the private MariaDB server: " + error);
    }
}

PrivateMariadb::~PrivateMariadb() {
    if (pid_ > 0) StopChildServer(pid_, SIGTERM);
}

QString PrivateMariadb::caFile() const { return QDir(dir_.path()).filePath("ca.pem"); }
QString PrivateMariadb::otherCaFile() const { return QDir(dir_.path()).filePath("other.pem"); }

}  // namespace velorix::testing
