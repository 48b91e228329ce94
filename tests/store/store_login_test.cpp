// How the program logs in to the store server: never a login method that puts the password on the
// wire in clear, TLS whenever the server offers it (verified), and a server without TLS refused
// when app.ini asks for TLS.
#include "ChildServer.h"
#include "ErpFixture.h"
#include "PrivateMariadb.h"
#include "StoreDb.h"
#include "base/Crypt.h"
#include "store/StoreConnection.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <mysql.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <thread>

using namespace velorix;
using namespace velorix::base;
using namespace velorix::store;
using velorix::testing::ErpFixture;
using velorix::testing::PrivateMariadb;
using velorix::testing::StoreDb;

namespace {

// A loopback stand-in for a hostile store server: it greets as MySQL without TLS, reads the
// client's login and then asks for the password in clear (an auth switch to mysql_clear_password),
// keeping every byte any client sends it.
class ClearPasswordServer {
public:
    ClearPasswordServer() {
        fd_ = velorix::testing::ListenOnLoopback(port_, 8);
        thread_ = std::thread([this] { serve(); });
    }
    ~ClearPasswordServer() {
        stop_ = true;
        thread_.join();
        ::close(fd_);
    }
    int port() const { return port_; }
    QByteArray received() const {
        std::lock_guard lock(mutex_);
        return received_;
    }
    // Logins that reached the point where the server asked for the clear password.
    int logins() const { return logins_; }

private:
    static QByteArray packet(quint8 seq, const QByteArray& payload) {
        QByteArray p;
        const auto n = quint32(payload.size());
        p.append(char(n & 0xff)).append(char((n >> 8) & 0xff)).append(char((n >> 16) & 0xff)).append(char(seq));
        return p + payload;
    }

    static QByteArray greeting() {
        // PROTOCOL_41, SECURE_CONNECTION, PLUGIN_AUTH and the usual flags; no SSL.
        const quint32 caps = 0x0001 | 0x0002 | 0x0004 | 0x0008 | 0x0200 | 0x2000 | 0x8000 | 0x10000 | 0x20000 | 0x80000;
        QByteArray g;
        g.append(char(10)).append("5.7.44-store").append('\0');
        g.append("\x07\0\0\0", 4);       // connection id
        g.append("abcdefgh").append('\0');  // scramble, first part
        g.append(char(caps & 0xff)).append(char((caps >> 8) & 0xff));
        g.append(char(0x21)).append("\x02\0", 2);
        g.append(char((caps >> 16) & 0xff)).append(char((caps >> 24) & 0xff));
        g.append(char(21)).append(QByteArray(10, '\0'));
        g.append("ijklmnopqrst").append('\0');  // scramble, second part
        g.append("mysql_native_password").append('\0');
        return g;
    }

    // What the client sends within `ms` (until it closes).
    QByteArray readFor(int c, int ms) {
        QByteArray got;
        for (int waited = 0; waited < ms;) {
            pollfd p{c, POLLIN, 0};
            if (::poll(&p, 1, 100) <= 0) {
                waited += 100;
                continue;
            }
            char buf[4096];
            const ssize_t n = ::read(c, buf, sizeof buf);
            if (n <= 0) break;
            got.append(buf, n);
        }
        std::lock_guard lock(mutex_);
        received_ += got;
        return got;
    }

    void serve() {
        while (!stop_) {
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, 100) <= 0) continue;
            const int c = ::accept(fd_, nullptr, nullptr);
            if (c < 0) continue;
            const QByteArray hello = packet(0, greeting());
            if (::write(c, hello.constData(), size_t(hello.size())) == hello.size() && !readFor(c, 1500).isEmpty()) {
                ++logins_;
                const QByteArray ask = packet(2, QByteArray("\xfe", 1) + "mysql_clear_password" + '\0');
                if (::write(c, ask.constData(), size_t(ask.size())) == ask.size()) readFor(c, 1500);
            }
            ::close(c);
        }
    }

    int fd_ = -1;
    int port_ = 0;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::atomic<int> logins_{0};
    mutable std::mutex mutex_;
    QByteArray received_;
};

struct ProgramRun {
    int exitCode = -1;
    QString output;
};

class StoreLogin : public ::testing::Test {
protected:
    static void SetUpTestSuite() { erp_ = ErpFixture::create(QStringLiteral("storelogin")).release(); }
    static void TearDownTestSuite() {
        delete erp_;
        erp_ = nullptr;
    }

    // The ERP keeps these store credentials, scrambled as it stores them.
    static void credentials(const QString& user, const QString& base, const QString& senha) {
        erp_->exec("DELETE FROM config");
        erp_->insert("config", {{"catalogo_user", CryptText("C", user)},
                                {"catalogo_base", CryptText("C", base)},
                                {"catalogo_senha", CryptText("C", senha)}});
    }

    // The program run once with `command` and this app.ini, in directories of its own.
    static ProgramRun run(const QString& command, const QByteArray& appIni) {
        QTemporaryDir settings, runtime, config;
        QFile banco(settings.filePath("Banco.ini")), app(settings.filePath("app.ini"));
        EXPECT_TRUE(banco.open(QIODevice::WriteOnly) && app.open(QIODevice::WriteOnly));
        banco.write(erp_->bancoIni().toUtf8());
        app.write(appIni);
        banco.close();
        app.close();
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("XDG_RUNTIME_DIR", runtime.path());
        env.insert("XDG_CONFIG_HOME", config.path());
        env.insert("XDG_STATE_HOME", config.path());
        p.setProcessEnvironment(env);
        p.start(VELORIX_EXE, {command, "--dir", settings.path()});
        EXPECT_TRUE(p.waitForFinished(60000));
        ProgramRun r{p.exitCode(), QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError())};
        EXPECT_FALSE(r.output.startsWith("Offline"))
            << "no network interface is up, so the program did not contact the store: bring one up to run this test";
        return r;
    }

    static inline ErpFixture* erp_ = nullptr;
};

// A server asking for the clear password gets a login refused before the password leaves, from the
// order watch and from the check alike, and the line names what the server asked for; with TLS
// required, a server that offers none is left before any credential is sent.
TEST_F(StoreLogin, APasswordInClearIsNeverSent) {
    const QString senha = QStringLiteral("Segredo-da-Loja-77");
    credentials("loja_user", "loja_base", senha);
    struct Case {
        const char* command;
        QByteArray extra;
        const char* said;    // in the program's output
        bool loginReached;  // the server got as far as asking for the password
    };
    const Case cases[] = {
        {"--store-once", "", "mysql_clear_password", true},
        {"--check", "", "mysql_clear_password", true},
        {"--store-once", "exigir_tls_loja=1\n", "exigir_tls_loja", false},
        {"--check", "exigir_tls_loja=1\n", "exigir_tls_loja", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.command) + " " + c.extra.toStdString());
        ClearPasswordServer server;
        const ProgramRun r = run(c.command, "[config]\nCatalogo=1\ncatalogo_servidor=127.0.0.1:" +
                                         QByteArray::number(server.port()) + "\n" + c.extra);
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_TRUE(r.output.contains(c.said)) << r.output.toStdString();
        EXPECT_EQ(server.logins() > 0, c.loginReached) << server.received().toStdString();
        EXPECT_FALSE(server.received().contains(senha.toUtf8())) << server.received().toStdString();
        if (!c.loginReached) {
            EXPECT_FALSE(server.received().contains("loja_user"));
        }
        EXPECT_FALSE(r.output.contains(senha));
    }
}

// A server that offers TLS is reached over it, its certificate verified against the system store
// or the CA file app.ini names; the shared test server, which offers none, is reached in clear
// unless TLS is required.
TEST(StoreTlsLink, OfferedTlsIsUsedAndVerified) {
    PrivateMariadb tlsServer;
    struct Case {
        const char* name;
        QString caFile;
        bool opens;
        const char* said;  // in the refusal
    };
    const Case cases[] = {
        {"CA of the server", tlsServer.caFile(), true, ""},
        {"system store", QString(), false, "certificado_ca_loja do app.ini"},
        {"another CA", tlsServer.otherCaFile(), false, "other.pem"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StoreConnection con;
        con.setParam(StoreParam::Server, tlsServer.server());
        con.setParam(StoreParam::User_Name, tlsServer.user());
        con.setParam(StoreParam::Database, tlsServer.database());
        con.setParam(StoreParam::Password, tlsServer.password());
        con.setParam(StoreParam::AuthPlugin, "mysql_native_password");
        con.tls.caFile = c.caFile;
        if (!c.opens) {
            try {
                con.open();
                ADD_FAILURE() << "opened";
            } catch (const StoreError& e) {
                EXPECT_TRUE(e.explained());
                EXPECT_TRUE(QString::fromUtf8(e.what()).contains(c.said)) << e.what();
            }
            continue;
        }
        ASSERT_NO_THROW(con.open());
        // The session's own view, from the server.
        ASSERT_EQ(mysql_query(con.handle(), "SHOW SESSION STATUS LIKE 'Ssl_cipher'"), 0);
        MYSQL_RES* res = mysql_store_result(con.handle());
        ASSERT_NE(res, nullptr);
        MYSQL_ROW row = mysql_fetch_row(res);
        ASSERT_NE(row, nullptr);
        const QString cipher = QString::fromUtf8(row[1] ? row[1] : "");
        mysql_free_result(res);
        EXPECT_FALSE(cipher.isEmpty());
        EXPECT_EQ(con.cipher(), cipher);
    }

    const auto plain = StoreDb::create(QStringLiteral("plainlink"));
    for (const bool required : {false, true}) {
        SCOPED_TRACE(required ? "TLS required" : "TLS when offered");
        StoreConnection con;
        con.setParam(StoreParam::Server, QStringLiteral("%1:%2").arg(plain->host()).arg(plain->port()));
        con.setParam(StoreParam::User_Name, plain->user());
        con.setParam(StoreParam::Database, plain->database());
        con.setParam(StoreParam::Password, plain->password());
        con.tls.required = required;
        if (required) {
            try {
                con.open();
                ADD_FAILURE() << "opened";
            } catch (const StoreError& e) {
                EXPECT_TRUE(e.explained());
                EXPECT_TRUE(QString::fromUtf8(e.what()).contains("exigir_tls_loja=1")) << e.what();
            }
        } else {
            ASSERT_NO_THROW(con.open());
            EXPECT_TRUE(con.connected());
            EXPECT_TRUE(con.cipher().isEmpty());
        }
    }
}

}  // namespace
