#include "summary/FormClient.h"

#include "summary/FormEncoding.h"

namespace velorix::summary {

QString FormClient::post(const QString& url, const QList<std::pair<QString, QString>>& fields,
                         const net::PanelSettings& panel) {
    thread_.check("IdHTTP1");
    net::Request r;
    r.url = url;
    r.body = FormBody(fields);
    r.headers = {QByteArray("Accept: ") + accept, QByteArray("User-Agent: ") + userAgent,
                 "Content-Type: application/x-www-form-urlencoded"};
    r.tls = net::TlsRange::From12;
    r.limits = panel.summary;
    r.caFile = panel.caFile;
    r.proxy = panel.proxyFor(url);
    return session_.post(r).text;
}

}  // namespace velorix::summary
