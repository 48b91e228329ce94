#include "uploads/DetailTransport.h"

namespace velorix::uploads {

QString PostJson(const QString& url, const QByteArray& body, const net::PanelSettings& panel, DetailKind kind) {
    net::Request r;
    r.url = url;
    r.body = body;
    r.headers = {"Content-Type: application/json; charset=utf-8",
                 "User-Agent: Mozilla/5.0 (Windows NT 10.0; Win64; x64)"};
    r.followRedirects = true;
    const bool bestSeller = kind == DetailKind::BestSeller;
    r.tls = bestSeller ? net::TlsRange::From10To12 : net::TlsRange::Only12;
    r.limits = bestSeller ? panel.bestSeller : panel.detail;
    r.caFile = panel.caFile;
    r.proxy = panel.proxyFor(url);
    return net::Post(r).text;
}

}  // namespace velorix::uploads
