#include "store/StoreConnection.h"

#include "net/Secrets.h"

#include <errmsg.h>
#include <mysql.h>
#include <mysql/plugin_auth.h>

#include <algorithm>
#include <mutex>

namespace velorix::store {

namespace {

std::size_t slot(StoreParam p) { return static_cast<std::size_t>(p); }

// The stock rows are written back whole: a connection in 3-byte "utf8" would turn every 4-byte
// character of the store's other columns into '?' on the way back. utf8mb4 is the full UTF-8.
QByteArray clientCharset(const QString& name) {
    if (name.compare("UTF8", Qt::CaseInsensitive) == 0 || name.compare("utf-8", Qt::CaseInsensitive) == 0) {
        return "utf8mb4";
    }
    return name.toUtf8();
}

}  // namespace

StoreConnection::StoreConnection() { params_[slot(StoreParam::Password)] = QString::fromUtf8(BuiltInPassword); }

StoreConnection::~StoreConnection() { close(); }

void StoreConnection::setParam(StoreParam p, const QString& value) {
    if (params_[slot(p)] == value) return;
    close();
    params_[slot(p)] = value;
}

std::optional<QString> StoreConnection::param(StoreParam p) const { return params_[slot(p)]; }

unsigned long StoreConnection::threadId() const { return mysql_ ? mysql_thread_id(mysql_) : 0; }

std::optional<StoreConnection::TableRefusal> StoreConnection::probeTable(const QString& table) const {
    const QByteArray statement = "SELECT 1 FROM " + table.toUtf8() + " LIMIT 0";
    if (mysql_query(mysql_, statement.constData()) != 0) {
        return TableRefusal{mysql_errno(mysql_), redacted(QString::fromUtf8(mysql_error(mysql_)).simplified())};
    }
    if (MYSQL_RES* res = mysql_store_result(mysql_)) mysql_free_result(res);
    return std::nullopt;
}

QString StoreConnection::redacted(const QString& message) const {
    QStringList secrets;
    for (StoreParam p : {StoreParam::User_Name, StoreParam::Database, StoreParam::Password}) {
        secrets << params_[slot(p)].value_or(QString());
    }
    return net::RemoveSecrets(message, secrets, Qt::CaseInsensitive);
}

void StoreConnection::close() {
    if (mysql_) {
        mysql_close(mysql_);
        mysql_ = nullptr;
    }
}

namespace {

// What the client library said when a connection attempt failed.
struct Refusal {
    unsigned code = 0;
    QString message;
};

// The login methods that would send the password as it is (mysql_clear_password, and dialog,
// which sends it as the answer to the server's question) stand here as methods of our own that
// refuse at once and note which one the server asked for. The client library's own refusal of a
// method outside the accepted list does not name it reliably.
thread_local const char* g_refusedLogin = nullptr;

template <int N>
int refuseLogin(MYSQL_PLUGIN_VIO*, MYSQL*);

// A client authentication plugin as the client library takes it (its plugin header, which the
// development package ships without the header it includes).
struct AuthPlugin {
    MYSQL_CLIENT_PLUGIN_HEADER
    int (*authenticate_user)(MYSQL_PLUGIN_VIO*, MYSQL*);
};
constexpr int kAuthenticationPlugin = 2;               // MYSQL_CLIENT_AUTHENTICATION_PLUGIN
constexpr unsigned kAuthenticationInterface = 0x0100;  // its interface version

constexpr const char* kClearLogins[] = {"mysql_clear_password", "dialog"};

template <int N>
AuthPlugin refusingPlugin() {
    return {kAuthenticationPlugin,
            kAuthenticationInterface,
            kClearLogins[N],
            "Velorix",
            "refuses a login that sends the password in clear",
            {1, 0, 0},
            "GPL",
            nullptr,
            nullptr,
            nullptr,
            nullptr,
            refuseLogin<N>};
}

template <int N>
int refuseLogin(MYSQL_PLUGIN_VIO*, MYSQL*) {
    g_refusedLogin = kClearLogins[N];
    return CR_ERROR;
}

AuthPlugin g_refusing[] = {refusingPlugin<0>(), refusingPlugin<1>()};

void registerRefusingLogins(MYSQL* m) {
    static std::once_flag once;
    std::call_once(once, [m] {
        for (auto& p : g_refusing) mysql_client_register_plugin(m, reinterpret_cast<st_mysql_client_plugin*>(&p));
    });
}

}  // namespace

QString StoreConnection::cipher() const {
    const char* c = mysql_ ? mysql_get_ssl_cipher(mysql_) : nullptr;
    return c ? QString::fromLatin1(c) : QString();
}

void StoreConnection::open() {
    thread_.check("ConexaoCATALOGO");
    close();
    const auto value = [this](StoreParam p) { return params_[slot(p)]; };
    const StoreAddress address = StoreAddress::parse(value(StoreParam::Server).value_or(QString()));

    const QByteArray host = address.host.toUtf8();
    const auto user = value(StoreParam::User_Name);
    const auto database = value(StoreParam::Database);
    const QByteArray userText = user.value_or(QString()).toUtf8();
    const QByteArray databaseText = database.value_or(QString()).toUtf8();
    const QByteArray password = value(StoreParam::Password).value_or(QString()).toUtf8();
    const QByteArray plugin = value(StoreParam::AuthPlugin).value_or(QString()).toUtf8();
    const QByteArray charset = clientCharset(value(StoreParam::CharacterSet).value_or(QString()));
    const QByteArray caFile = tls.caFile.toLocal8Bit();

    // One attempt, with or without TLS; null with `refusal` set when it failed.
    const auto attempt = [&](bool withTls, Refusal& refusal) -> MYSQL* {
        MYSQL* m = mysql_init(nullptr);
        if (!m) throw StoreError("MySQL client: out of memory");
        mysql_optionsv(m, MYSQL_OPT_CONNECT_TIMEOUT, &connectTimeoutSecs);
        mysql_optionsv(m, MYSQL_OPT_READ_TIMEOUT, &ioTimeoutSecs);
        mysql_optionsv(m, MYSQL_OPT_WRITE_TIMEOUT, &ioTimeoutSecs);
        const unsigned noLocalInfile = 0;
        mysql_optionsv(m, MYSQL_OPT_LOCAL_INFILE, &noLocalInfile);
        registerRefusingLogins(m);
        static const QByteArray plainLogins = QByteArray(PlainLinkLogins) + ",mysql_clear_password,dialog";
        static const QByteArray tlsLogins = QByteArray(TlsLinkLogins) + ",mysql_clear_password,dialog";
        mysql_optionsv(m, MARIADB_OPT_RESTRICTED_AUTH, (withTls ? tlsLogins : plainLogins).constData());
        if (withTls) {
            // Verified or not at all: a server that offers TLS and fails the check is refused.
            const my_bool verify = 1;
            mysql_optionsv(m, MYSQL_OPT_SSL_VERIFY_SERVER_CERT, &verify);
            if (!caFile.isEmpty()) mysql_optionsv(m, MYSQL_OPT_SSL_CA, caFile.constData());
        }
        if (value(StoreParam::AuthPlugin)) mysql_optionsv(m, MYSQL_DEFAULT_AUTH, plugin.constData());
        if (value(StoreParam::CharacterSet)) mysql_optionsv(m, MYSQL_SET_CHARSET_NAME, charset.constData());
        // Found rows, not changed rows: an update that rewrites a row with its own values still
        // reports the row it found.
        if (!mysql_real_connect(m, host.isEmpty() ? nullptr : host.constData(), user ? userText.constData() : nullptr,
                                password.constData(), database ? databaseText.constData() : nullptr, address.port,
                                nullptr, CLIENT_FOUND_ROWS)) {
            refusal = {mysql_errno(m), QString::fromUtf8(mysql_error(m))};
            mysql_close(m);
            return nullptr;
        }
        return m;
    };

    Refusal refusal;
    g_refusedLogin = nullptr;
    MYSQL* m = attempt(true, refusal);
    // The library refuses before it sends any credential when the server offers no TLS.
    const bool noTlsOffered =
        !m && refusal.code == CR_SSL_CONNECTION_ERROR && refusal.message.contains(QLatin1String("does not support"));
    if (noTlsOffered && !tls.required) m = attempt(false, refusal);
    if (!m) {
        const QString server = value(StoreParam::Server).value_or(QString());
        if (noTlsOffered && tls.required) {
            throw StoreError(QStringLiteral("o servidor da loja %1 não oferece conexão criptografada (TLS) e o app.ini "
                                            "a exige (exigir_tls_loja=1): peça à revenda que ative o TLS no servidor "
                                            "da loja (%2)")
                                 .arg(server, refusal.message),
                             true);
        }
        if (g_refusedLogin) {
            throw StoreError(QStringLiteral("o servidor da loja %1 pediu o login pelo método %2, que enviaria a "
                                            "senha aberta pela rede: login recusado, a senha não foi enviada; peça à "
                                            "revenda que use mysql_native_password ou ed25519 para o usuário da loja")
                                 .arg(server, QString::fromLatin1(g_refusedLogin)),
                             true);
        }
        // The library's text would carry the client's login answer instead of the method's name.
        if (refusal.code == CR_PLUGIN_NOT_ALLOWED) {
            throw StoreError(QStringLiteral("o servidor da loja %1 pediu um método de login que não está entre os "
                                            "aceitos (%2): login recusado, a senha não foi enviada; peça à revenda "
                                            "que use mysql_native_password ou ed25519 para o usuário da loja")
                                 .arg(server, QString::fromLatin1(TlsLinkLogins).replace(',', ", ")),
                             true);
        }
        if (refusal.code == CR_SSL_CONNECTION_ERROR) {
            const QString trust = tls.caFile.isEmpty()
                                      ? QStringLiteral(
                                            "pelas autoridades do sistema; se o servidor usa uma autoridade "
                                            "própria, indique o arquivo PEM dela na chave "
                                            "certificado_ca_loja do app.ini")
                                      : QStringLiteral(
                                            "pelo arquivo de certificado_ca_loja (%1): confira se ele é o "
                                            "da autoridade que emitiu o certificado do servidor")
                                            .arg(tls.caFile);
            throw StoreError(QStringLiteral("o servidor da loja %1 oferece conexão criptografada (TLS), mas ela "
                                            "falhou: o certificado do servidor não foi aceito %2 (%3)")
                                 .arg(server, trust, refusal.message),
                             true);
        }
        throw StoreError(refusal.message.toStdString());
    }
    // Every statement commits on its own, whatever the server's default.
    if (mysql_autocommit(m, 1)) {
        const QString error = QString::fromUtf8(mysql_error(m));
        mysql_close(m);
        throw StoreError(error.toStdString());
    }
    mysql_ = m;
}

StoreAddress StoreAddress::parse(const QString& server) {
    StoreAddress a;
    const QString s = server.trimmed();
    QString portText;
    bool hasPort = false;
    if (s.startsWith('[')) {
        const qsizetype close = s.indexOf(']');
        if (close < 0) {
            a.host = s;
            return a;
        }
        a.host = s.mid(1, close - 1);
        const QString rest = s.mid(close + 1);
        hasPort = rest.startsWith(':');
        if (hasPort)
            portText = rest.mid(1);
        else if (!rest.isEmpty())
            throw StoreError(QStringLiteral("Invalid server address '%1'").arg(server).toStdString());
    } else if (s.count(':') == 1) {
        a.host = s.section(':', 0, 0);
        portText = s.section(':', 1);
        hasPort = true;
    } else {
        a.host = s;
    }
    if (hasPort) {
        bool ok = false;
        const uint port = portText.toUInt(&ok);
        if (!ok || port == 0 || port > 65535 || portText.startsWith('+')) {
            throw StoreError(QStringLiteral("Invalid port in server address '%1'").arg(server).toStdString());
        }
        a.port = port;
    }
    return a;
}

}  // namespace velorix::store
