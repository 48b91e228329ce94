// The web panel part of the connection check: each address reached the way its uploads go.
#include "diagnostics/CheckParts.h"

#include "net/Http.h"
#include "net/Secrets.h"

#include <QLocale>

#include <openssl/x509_vfy.h>

namespace velorix::diagnostics::parts {

QString origin(const QUrl& u) {
    return u.adjusted(QUrl::RemoveUserInfo | QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment).toString() +
           "/";
}

namespace {

QString hostPort(const QUrl& u) {
    return u.host() + ":" + QString::number(u.port(u.scheme() == QLatin1String("https") ? 443 : 80));
}

// What a failed probe of `u` means, in the technician's words: the cause and what to do. `date` gets
// the panel's own time where the certificate's dates were in question.
QString failureReason(const CheckContext& c, const PanelAddress& a, const QUrl& u, const net::Request& r,
                      const net::ProbeResult& p, QByteArray& date) {
    const QString where = hostPort(u);
    // libcurl quotes a proxy address it cannot read, password and all.
    const QString error = net::WithoutUrlPassword(p.error.simplified(), a.proxy.url);
    const QString detail = QStringLiteral(" (%1)").arg(error);
    using F = net::ProbeFailure;
    switch (p.failure) {
        case F::None: return {};
        case F::BadAddress:
            return QStringLiteral("o endereço em app.ini (chave %1) não pôde ser usado%2").arg(a.key, detail);
        case F::Resolve:
            return QStringLiteral(
                       "o nome %1 não foi encontrado (DNS): confira o endereço (chave %2) e a internet "
                       "deste computador%3")
                .arg(u.host(), a.key, detail);
        case F::ResolveProxy:
            if (error.contains(QLatin1String("syntax"), Qt::CaseInsensitive)) {
                return QStringLiteral(
                           "o endereço do proxy não pôde ser lido (%1): %2 (caracteres como # ou @ na "
                           "senha vão como %23 e %40)%3")
                    .arg(a.proxy.name(), a.proxy.advice(), detail);
            }
            return QStringLiteral("o nome do proxy não foi encontrado (%1): %2%3")
                .arg(a.proxy.name(), a.proxy.advice(), detail);
        case F::Connect:
            if (!a.proxy.direct()) {
                return QStringLiteral("sem conexão com o proxy ou com %1 (%2): %3 e se o painel está no ar%4")
                    .arg(where, a.proxy.name(), a.proxy.advice(), detail);
            }
            return QStringLiteral(
                       "%1 recusou a conexão ou não está ao alcance: verifique se o painel está no ar, a "
                       "internet e o firewall%2")
                .arg(where, detail);
        case F::Proxy:
            return QStringLiteral("o proxy recusou a conexão com %1 (%2): %3 (endereço, usuário e senha)%4")
                .arg(where, a.proxy.name(), a.proxy.advice(), detail);
        case F::Timeout:
            return QStringLiteral("%1 não respondeu em %2 s: verifique a internet, o firewall e se o painel está no ar")
                .arg(where, seconds(c.panelLimits.totalMs));
        case F::TlsHandshake:
            return QStringLiteral(
                       "a conexão segura (TLS) com %1 falhou: confira se o endereço deve ser https e a "
                       "porta a do painel%2")
                .arg(where, detail);
        case F::CaFile:
            return QStringLiteral(
                       "o arquivo de certificado_ca (%1) não pôde ser lido: confira o caminho e as "
                       "permissões")
                .arg(c.panel.caFile);
        case F::Certificate: {
            std::optional<qint64> skew;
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
            return CertificateReason(verify, u.host(), c.panel.caFile, skew, c.clockToleranceSecs) + detail;
        }
        case F::Other: return QStringLiteral("%1 não pôde ser contatado%2").arg(where, detail);
    }
    return QStringLiteral("%1 não pôde ser contatado%2").arg(where, detail);
}

}  // namespace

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
    if (p.failure != net::ProbeFailure::None) {
        QByteArray date;
        const QString reason = failureReason(c, a, u, r, p, date);
        return {fail(kPainel, reason), false, date};
    }
    const QString where = hostPort(u);
    const QString text = scheme == QLatin1String("https")
                             ? QStringLiteral("%1 responde, certificado válido (chave %2)").arg(where, a.key)
                             : QStringLiteral(
                                   "%1 responde, mas a conexão NÃO é criptografada (endereço http, chave "
                                   "%2): peça à revenda o endereço https")
                                   .arg(where, a.key);
    return {pass(kPainel, text), true, p.date};
}

}  // namespace velorix::diagnostics::parts

namespace velorix::diagnostics {

QDateTime ParseHttpDate(const QByteArray& value) {
    QDateTime t = QLocale::c().toDateTime(QString::fromLatin1(value.trimmed()), "ddd, dd MMM yyyy HH:mm:ss 'GMT'");
    if (!t.isValid()) return {};
    t.setTimeSpec(Qt::UTC);
    return t;
}

QString CertificateReason(long verifyResult, const QString& host, const QString& caFile, std::optional<qint64> skewSecs,
                          qint64 toleranceSecs) {
    const bool clockWrong = skewSecs && std::abs(*skewSecs) > toleranceSecs;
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
                         parts::skewText(*skewSecs));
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

}  // namespace velorix::diagnostics
