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

// What a failed probe of `u` means, in the technician's words: the cause and what to do, then what
// libcurl said. `date` gets the panel's own time where the certificate's dates were in question.
QString failureReason(const CheckContext& c, const PanelAddress& a, const net::Request& r, const net::ProbeResult& p,
                      QByteArray& date) {
    Failure f;
    f.part = FailurePart::Panel;
    f.opening = true;
    // libcurl quotes a proxy address it cannot read, password and all.
    f.error = net::WithoutUrlPassword(p.error.simplified(), a.proxy.url);
    f.step = p.failure;
    f.verifyResult = p.verifyResult;
    f.url = a.url;
    f.key = a.key;
    f.proxy = a.proxy;
    f.caFile = c.panel.caFile;
    f.timeoutMs = c.panelLimits.totalMs;
    f.clockToleranceSecs = c.clockToleranceSecs;
    // A certificate out of its dates may be this computer's clock: ask the panel its time over a
    // connection that takes any certificate (a HEAD of the root, nothing else).
    if (p.failure == net::ProbeFailure::Certificate &&
        (p.verifyResult == X509_V_ERR_CERT_HAS_EXPIRED || p.verifyResult == X509_V_ERR_CERT_NOT_YET_VALID)) {
        const net::ProbeResult again = net::Probe(r, false);
        date = again.date;
        const QDateTime server = ParseHttpDate(again.date);
        if (server.isValid() && c.clock) f.skewSecs = c.clock->now().secsTo(server);
    }
    const QString why = ExplainFailure(f);
    using F = net::ProbeFailure;
    // A time-out and an unreadable CA file say all there is; libcurl's words add nothing.
    if (p.failure == F::Timeout || p.failure == F::CaFile || f.error.isEmpty()) return why;
    return why + QStringLiteral(" (%1)").arg(f.error);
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
        const QString reason = failureReason(c, a, r, p, date);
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

}  // namespace velorix::diagnostics
