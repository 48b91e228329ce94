#include "diagnostics/ConnectionCheck.h"

#include "diagnostics/DiagnosticsBundle.h"
#include "erp/Empresa.h"
#include "net/Http.h"
#include "net/Secrets.h"
#include "store/StoreConnection.h"
#include "store/StoreLink.h"

#include <QLocale>
#include <QTimeZone>
#include <QUrl>

#include <mysql.h>
#include <openssl/x509_vfy.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace velorix::diagnostics {

namespace {

const QString kErp = QStringLiteral("ERP");
const QString kPainel = QStringLiteral("Painel");
const QString kLoja = QStringLiteral("Loja");
const QString kRelogio = QStringLiteral("Relógio");

CheckLine pass(const QString& component, const QString& text) { return {component, true, text}; }
CheckLine fail(const QString& component, const QString& text) { return {component, false, text}; }

QString seconds(long ms) { return QString::number((ms + 999) / 1000); }

// ---- ERP

// Name resolution and a TCP connection to the ERP server, each bounded: the database client
// itself waits minutes for a server that does not answer. Empty when the port accepts.
QString reachTcp(const QString& host, const QString& port, long timeoutMs) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    const int rc = ::getaddrinfo(host.toUtf8().constData(), port.toUtf8().constData(), &hints, &found);
    if (rc != 0) {
        return QStringLiteral(
                   "o nome do servidor do ERP \"%1\" não foi encontrado (%2): confira IP no Banco.ini "
                   "e a rede deste computador")
            .arg(host, QString::fromLocal8Bit(::gai_strerror(rc)));
    }
    QString why;
    for (addrinfo* a = found; a; a = a->ai_next) {
        const int fd = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, a->ai_protocol);
        if (fd < 0) continue;
        int err = 0;
        if (::connect(fd, a->ai_addr, a->ai_addrlen) != 0) {
            err = errno;
            if (err == EINPROGRESS) {
                pollfd p{fd, POLLOUT, 0};
                const int n = ::poll(&p, 1, static_cast<int>(timeoutMs));
                if (n == 0) {
                    err = ETIMEDOUT;
                } else {
                    socklen_t len = sizeof err;
                    ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len);
                }
            }
        }
        ::close(fd);
        if (err == 0) {
            ::freeaddrinfo(found);
            return {};
        }
        if (err == ECONNREFUSED) {
            why = QStringLiteral(
                      "o servidor do ERP %1 recusou a conexão na porta %2: verifique se o Firebird está "
                      "rodando nele e se PORT no Banco.ini é a porta dele")
                      .arg(host, port);
        } else if (err == ETIMEDOUT) {
            why = QStringLiteral(
                      "o servidor do ERP %1 não respondeu na porta %2 em %3 s: verifique se ele está ligado "
                      "e se o firewall libera a porta")
                      .arg(host, port, seconds(timeoutMs));
        } else {
            why = QStringLiteral("sem conexão com o servidor do ERP %1 na porta %2 (%3): verifique a rede")
                      .arg(host, port, QString::fromLocal8Bit(std::strerror(err)));
        }
    }
    ::freeaddrinfo(found);
    return why.isEmpty() ? QStringLiteral("sem conexão com o servidor do ERP %1").arg(host) : why;
}

QString erpOpenFailure(const BancoIni& b, const QString& error) {
    const QString e = error.toLower();
    QString hint;
    if (e.contains("user name and password") || e.contains("login"))
        hint = QStringLiteral("usuário ou senha (USER e PASS do Banco.ini) recusados pelo servidor do ERP");
    else if (e.contains("i/o error") || e.contains("no such file") || e.contains("not a valid database"))
        hint = QStringLiteral(
                   "o banco \"%1\" não foi encontrado: confira Path no Banco.ini (o caminho como o "
                   "servidor do ERP o vê)")
                   .arg(b.path);
    else if (e.contains("driver") && e.contains("not available"))
        hint = QStringLiteral("o driver Firebird do Qt (libqt6sql6-ibase) não está instalado");
    else
        hint = QStringLiteral("o banco do ERP não abriu");
    return hint + QStringLiteral(" (Firebird: %1)").arg(error.simplified());
}

CheckLine checkErp(const CheckContext& c, Conexao& con) {
    const BancoIni& b = c.banco;
    if (!b.readError.isEmpty()) {
        return fail(
            kErp,
            QStringLiteral("o Banco.ini não pôde ser lido (%1): confira o arquivo e suas permissões").arg(b.readError));
    }
    if (b.path.trimmed().isEmpty()) {
        return fail(kErp, QStringLiteral("o Banco.ini não diz onde está o banco (chave Path vazia): indique o arquivo "
                                         "do banco do ERP"));
    }
    bool numericPort = false;
    b.port.toUInt(&numericPort);
    if (!b.ip.isEmpty() && numericPort) {
        const QString why = reachTcp(b.ip, b.port, c.erpConnectMs);
        if (!why.isEmpty()) return fail(kErp, why);
    }
    con.setParams(b);
    QString error;
    if (!con.open(&error)) return fail(kErp, erpOpenFailure(b, error));
    std::optional<erp::Empresa> empresa;
    try {
        empresa = erp::LerEmpresa(con.database());
    } catch (const std::exception& e) {
        return fail(kErp, QStringLiteral("o banco abriu, mas a empresa não pôde ser lida (%1): confira se Path aponta "
                                         "para o banco do ERP")
                              .arg(QString::fromUtf8(e.what()).simplified()));
    }
    if (!empresa) {
        return fail(kErp, QStringLiteral("o banco do ERP não tem empresa cadastrada (tabela empresa vazia): cadastre a "
                                         "empresa no ERP"));
    }
    if (empresa->cnpj.isEmpty()) {
        return fail(kErp, QStringLiteral("a empresa do ERP está sem CNPJ: preencha o CNPJ no cadastro da empresa, "
                                         "os envios usam-no no endereço"));
    }
    const QString where = b.ip.isEmpty() ? b.path : b.ip + "/" + b.port + ":" + b.path;
    return pass(kErp, QStringLiteral("%1, empresa %2, CNPJ %3").arg(where, empresa->fantasia, empresa->cnpj));
}

// ---- the web panel

struct PanelAddress {
    QString key;  // the app.ini key it comes from
    QString url;
    net::TlsRange tls;
    net::ProxyRoute proxy;
};

QString origin(const QUrl& u) {
    return u.adjusted(QUrl::RemoveUserInfo | QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment).toString() +
           "/";
}

QString hostPort(const QUrl& u) {
    return u.host() + ":" + QString::number(u.port(u.scheme() == QLatin1String("https") ? 443 : 80));
}

QString skewText(qint64 skew) {
    const qint64 minutes = (std::abs(skew) + 59) / 60;
    return QStringLiteral("o relógio deste computador está %1 minuto(s) %2 em relação ao painel")
        .arg(minutes)
        .arg(skew > 0 ? QStringLiteral("atrasado") : QStringLiteral("adiantado"));
}

struct PanelResult {
    CheckLine line;
    bool answered = false;
    QByteArray date;
};

PanelResult checkPanel(const CheckContext& c, const PanelAddress& a) {
    const QUrl u(a.url.trimmed(), QUrl::StrictMode);
    const QString scheme = u.scheme().toLower();
    if (!u.isValid() || u.host().isEmpty() || (scheme != "http" && scheme != "https")) {
        return {fail(kPainel, QStringLiteral("o endereço em app.ini (chave %1) não é um endereço http ou https: \"%2\"")
                                  .arg(a.key, u.toString(QUrl::RemoveUserInfo))),
                false,
                {}};
    }
    net::Request r;
    r.url = origin(u);
    r.tls = a.tls;
    r.limits = c.panelLimits;
    r.caFile = c.panel.caFile;
    r.proxy = a.proxy;
    const net::ProbeResult p = net::Probe(r);
    const QString where = hostPort(u);
    const bool viaProxy = !a.proxy.direct();
    // libcurl quotes a proxy address it cannot read, password and all.
    const QString error = net::WithoutUrlPassword(p.error.simplified(), a.proxy.url);
    const QString detail = QStringLiteral(" (%1)").arg(error);
    using F = net::ProbeFailure;
    switch (p.failure) {
        case F::None: break;
        case F::BadAddress:
            return {fail(kPainel,
                         QStringLiteral("o endereço em app.ini (chave %1) não pôde ser usado%2").arg(a.key, detail)),
                    false,
                    {}};
        case F::Resolve:
            return {fail(kPainel, QStringLiteral("o nome %1 não foi encontrado (DNS): confira o endereço (chave %2) e "
                                                 "a internet deste computador%3")
                                      .arg(u.host(), a.key, detail)),
                    false,
                    {}};
        case F::ResolveProxy:
            if (error.contains(QLatin1String("syntax"), Qt::CaseInsensitive)) {
                return {fail(kPainel, QStringLiteral("o endereço do proxy não pôde ser lido (%1): %2 (caracteres "
                                                     "como # ou @ na senha vão como %23 e %40)%3")
                                          .arg(a.proxy.name(), a.proxy.advice(), detail)),
                        false,
                        {}};
            }
            return {
                fail(kPainel, QStringLiteral("o nome do proxy não foi encontrado (%1): %2%3")
                                  .arg(a.proxy.name(), a.proxy.advice(), detail)),
                false,
                {}};
        case F::Connect:
            return {
                fail(kPainel, viaProxy ? QStringLiteral("sem conexão com o proxy ou com %1 (%2): %3 e se o painel "
                                                        "está no ar%4")
                                             .arg(where, a.proxy.name(), a.proxy.advice(), detail)
                                       : QStringLiteral("%1 recusou a conexão ou não está ao alcance: verifique se "
                                                        "o painel está no ar, a internet e o firewall%2")
                                             .arg(where, detail)),
                false,
                {}};
        case F::Proxy:
            return {fail(kPainel, QStringLiteral("o proxy recusou a conexão com %1 (%2): %3 (endereço, usuário e "
                                                 "senha)%4")
                                      .arg(where, a.proxy.name(), a.proxy.advice(), detail)),
                    false,
                    {}};
        case F::Timeout:
            return {fail(kPainel, QStringLiteral("%1 não respondeu em %2 s: verifique a internet, o firewall e se o "
                                                 "painel está no ar")
                                      .arg(where, seconds(c.panelLimits.totalMs))),
                    false,
                    {}};
        case F::TlsHandshake:
            return {fail(kPainel, QStringLiteral("a conexão segura (TLS) com %1 falhou: confira se o endereço deve ser "
                                                 "https e a porta a do painel%2")
                                      .arg(where, detail)),
                    false,
                    {}};
        case F::CaFile:
            return {fail(kPainel, QStringLiteral("o arquivo de certificado_ca (%1) não pôde ser lido: confira o "
                                                 "caminho e as permissões")
                                      .arg(c.panel.caFile)),
                    false,
                    {}};
        case F::Certificate: {
            std::optional<qint64> skew;
            QByteArray date;
            long verify = p.verifyResult;
            // libcurl checks the name itself after OpenSSL accepted the chain, and says so only in words.
            if (p.error.contains(QLatin1String("subject name"), Qt::CaseInsensitive) ||
                p.error.contains(QLatin1String("match target host"), Qt::CaseInsensitive))
                verify = X509_V_ERR_HOSTNAME_MISMATCH;
            // A certificate out of its dates may be this computer's clock: ask the panel its time over
            // a connection that takes any certificate (a HEAD of the root, nothing else).
            if (p.verifyResult == X509_V_ERR_CERT_HAS_EXPIRED || p.verifyResult == X509_V_ERR_CERT_NOT_YET_VALID) {
                const net::ProbeResult again = net::Probe(r, false);
                date = again.date;
                const QDateTime server = ParseHttpDate(again.date);
                if (server.isValid() && c.clock) skew = c.clock->now().secsTo(server);
            }
            return {fail(kPainel, CertificateReason(verify, u.host(), c.panel.caFile, skew) + detail), false, date};
        }
        case F::Other:
            return {fail(kPainel, QStringLiteral("%1 não pôde ser contatado%2").arg(where, detail)), false, {}};
    }
    const QString text = scheme == QLatin1String("https")
                             ? QStringLiteral("%1 responde, certificado válido (chave %2)").arg(where, a.key)
                             : QStringLiteral(
                                   "%1 responde, mas a conexão NÃO é criptografada (endereço http, chave "
                                   "%2): peça à revenda o endereço https")
                                   .arg(where, a.key);
    return {pass(kPainel, text), true, p.date};
}

// ---- the store

// `s` prepared from the ERP's settings row, or nullptr when the ERP did not connect.
CheckLine checkStore(const CheckContext& c, StoreConnection* prepared) {
    if (!c.storeOn) return pass(kLoja, QStringLiteral("desativada (\"Ativar Catalogo\" desmarcado), nada a verificar"));
    if (!prepared) {
        return fail(kLoja, QStringLiteral("não verificada: as credenciais da loja ficam no banco do ERP, que não "
                                          "conectou (veja a linha ERP)"));
    }
    StoreConnection& s = *prepared;
    const QString server = s.param(StoreParam::Server).value_or(QString());
    const bool hasUser = s.param(StoreParam::User_Name).has_value();
    try {
        s.open();
    } catch (const std::exception& e) {
        const QString msg = s.redacted(QString::fromUtf8(e.what()).simplified());
        const QString m = msg.toLower();
        QString hint;
        // The refusals of the login method and of TLS already say the cause and what to do.
        if (const auto* se = dynamic_cast<const StoreError*>(&e); se && se->explained()) return fail(kLoja, msg);
        if (m.contains("access denied"))
            hint = hasUser ? QStringLiteral(
                                 "usuário ou senha da loja recusados pelo servidor %1: confira as "
                                 "credenciais da loja no ERP (tabela config)")
                                 .arg(server)
                           : QStringLiteral(
                                 "o ERP não tem o usuário da loja (config.catalogo_user vazio ou "
                                 "ilegível): cadastre as credenciais da loja no ERP");
        else if (m.contains("unknown database"))
            hint =
                QStringLiteral("o banco da loja não existe no servidor %1: confira catalogo_base no ERP").arg(server);
        else if (m.contains("unknown") && m.contains("host"))
            hint = QStringLiteral(
                       "o nome do servidor da loja %1 não foi encontrado: confira catalogo_servidor no "
                       "app.ini e a internet")
                       .arg(server);
        else if (m.contains("invalid") && m.contains("address"))
            hint = QStringLiteral("o endereço do servidor da loja é inválido: confira catalogo_servidor no app.ini");
        else
            hint = QStringLiteral(
                       "sem conexão com o servidor da loja %1: verifique se ele está no ar, a internet e o "
                       "firewall (porta do MySQL)")
                       .arg(server);
        return fail(kLoja, hint + QStringLiteral(" (%1)").arg(msg));
    }
    if (mysql_query(s.handle(), "SELECT 1 FROM produto_estoque LIMIT 0") != 0) {
        const unsigned err = mysql_errno(s.handle());
        const QString msg = s.redacted(QString::fromUtf8(mysql_error(s.handle())).simplified());
        if (err == 1146) {  // ER_NO_SUCH_TABLE
            return fail(kLoja, QStringLiteral("a tabela produto_estoque não existe no banco da loja em %1: o estoque "
                                              "não pode ser enviado; peça à revenda que crie a tabela (%2)")
                                   .arg(server, msg));
        }
        return fail(kLoja, QStringLiteral("sem acesso à tabela produto_estoque em %1: confira as permissões do usuário "
                                          "da loja (%2)")
                               .arg(server, msg));
    }
    if (MYSQL_RES* res = mysql_store_result(s.handle())) mysql_free_result(res);
    return pass(kLoja, QStringLiteral("%1, tabela produto_estoque presente").arg(server));
}

}  // namespace

QString CheckLine::line() const {
    return component + (ok ? QStringLiteral(" OK") : QStringLiteral(" FALHA")) +
           (text.isEmpty() ? QString() : ": " + text);
}

bool CheckReport::allOk() const {
    for (const CheckLine& l : lines)
        if (!l.ok) return false;
    return true;
}

QStringList CheckReport::text() const {
    QStringList out;
    for (const CheckLine& l : lines) out << l.line();
    return out;
}

QDateTime ParseHttpDate(const QByteArray& value) {
    QDateTime t = QLocale::c().toDateTime(QString::fromLatin1(value.trimmed()), "ddd, dd MMM yyyy HH:mm:ss 'GMT'");
    if (!t.isValid()) return {};
    t.setTimeSpec(Qt::UTC);
    return t;
}

QString CertificateReason(long verifyResult, const QString& host, const QString& caFile,
                          std::optional<qint64> skewSecs) {
    const bool clockWrong = skewSecs && std::abs(*skewSecs) > 5 * 60;
    switch (verifyResult) {
        case X509_V_OK:
        case X509_V_ERR_HOSTNAME_MISMATCH:
            return QStringLiteral(
                       "o certificado do painel foi emitido para outro nome, não para %1: use no endereço "
                       "o nome que consta no certificado, ou peça à revenda um certificado para %1")
                .arg(host);
        case X509_V_ERR_CERT_HAS_EXPIRED:
        case X509_V_ERR_CERT_NOT_YET_VALID:
            if (clockWrong) {
                return QStringLiteral(
                           "o certificado do painel parece %1 porque %2: acerte a data, a hora e o fuso "
                           "horário deste computador")
                    .arg(verifyResult == X509_V_ERR_CERT_HAS_EXPIRED ? QStringLiteral("vencido")
                                                                     : QStringLiteral("ainda não válido"),
                         skewText(*skewSecs));
            }
            return verifyResult == X509_V_ERR_CERT_HAS_EXPIRED
                       ? QStringLiteral(
                             "o certificado do painel venceu: o painel precisa renovar o certificado "
                             "(avise a revenda); a data deste computador confere com a do painel")
                       : QStringLiteral(
                             "o certificado do painel ainda não é válido: o painel instalou um certificado "
                             "com data futura (avise a revenda)");
        case X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT:
        case X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN:
        case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT:
        case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY:
        case X509_V_ERR_UNABLE_TO_VERIFY_LEAF_SIGNATURE:
            return caFile.isEmpty() ? QStringLiteral(
                                          "o certificado do painel é de uma autoridade desconhecida deste computador: "
                                          "se o painel usa uma autoridade própria, indique o arquivo PEM dela na "
                                          "chave certificado_ca do app.ini")
                                    : QStringLiteral(
                                          "o certificado do painel é de uma autoridade que o arquivo de certificado_ca "
                                          "(%1) não contém: confira se é o arquivo da autoridade do painel")
                                          .arg(caFile);
        default:
            return QStringLiteral("o certificado do painel foi recusado (%1): avise a revenda")
                .arg(QString::fromLatin1(X509_verify_cert_error_string(verifyResult)));
    }
}

CheckReport RunCheck(const CheckContext& c) {
    CheckReport report;
    Conexao erpCon;
    report.lines << checkErp(c, erpCon);

    // The summary address, and the detail uploads' when they go to another server.
    QList<PanelAddress> addresses;
    const QString api = c.summaryUrl.trimmed();
    const QString base = c.panel.endpointBase.trimmed();
    if (api.isEmpty() && base.isEmpty()) {
        report.lines << fail(kPainel, QStringLiteral("nenhum endereço do painel no app.ini (chaves api e novoenvio "
                                                     "vazias): peça à revenda os endereços"));
    } else if (api.isEmpty()) {
        report.lines << fail(kPainel, QStringLiteral("o endereço do envio do resumo está vazio (chave api do "
                                                     "app.ini): sem ele nenhum ciclo envia nada"));
    }
    if (!api.isEmpty()) addresses << PanelAddress{"api", api, net::TlsRange::From12, c.panel.proxyFor(api)};
    // The detail uploads' address too when it leads to another server.
    const bool sameWay = !api.isEmpty() && origin(QUrl(base)) == origin(QUrl(api));
    if (!base.isEmpty() && !sameWay)
        addresses << PanelAddress{"novoenvio", base, net::TlsRange::Only12, c.panel.proxyFor(base)};
    QByteArray date;
    bool answered = false;
    for (const PanelAddress& a : addresses) {
        PanelResult r = checkPanel(c, a);
        report.lines << r.line;
        if (date.isEmpty()) date = r.date;
        answered = answered || r.answered;
    }

    std::optional<StoreConnection> storeCon;
    // The credentials are in the ERP database: they can be read once it opened, company row or not.
    if (erpCon.connected()) {
        storeCon.emplace();
        storeCon->connectTimeoutSecs = c.storeConnectSecs;
        storeCon->ioTimeoutSecs = c.storeIoSecs;
        storeCon->tls = c.storeTls;
        store::PrepareConnection(*storeCon, erpCon.database(), c.storeServer);
        for (StoreParam p : {StoreParam::User_Name, StoreParam::Database, StoreParam::Password})
            if (const auto v = storeCon->param(p); v && !v->isEmpty()) report.secrets << *v;
    }
    report.lines << checkStore(c, storeCon ? &*storeCon : nullptr);

    const QDateTime server = ParseHttpDate(date);
    if (server.isValid() && c.clock) {
        const qint64 skew = c.clock->now().secsTo(server);
        const QString when = server.toLocalTime().toString("dd/MM/yyyy HH:mm:ss");
        if (std::abs(skew) > c.clockToleranceSecs) {
            report.lines << fail(kRelogio, skewText(skew) + QStringLiteral(" (hora do painel: %1): acerte a data, a "
                                                                           "hora e o fuso horário deste computador")
                                                                .arg(when));
        } else {
            report.lines << pass(kRelogio,
                                 QStringLiteral("diferença de %1 s para a hora do painel").arg(std::abs(skew)));
        }
    } else if (answered) {
        report.lines << fail(kRelogio, QStringLiteral("não comparado: o painel não informou a hora (cabeçalho Date)"));
    } else {
        report.lines << fail(kRelogio, QStringLiteral("não comparado: o painel não respondeu (veja a linha Painel)"));
    }
    erpCon.close();
    return report;
}

}  // namespace velorix::diagnostics
