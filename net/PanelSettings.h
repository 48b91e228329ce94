#pragma once
// How the program reaches the web panel: the one value both upload kinds (the form uploads and
// the detail uploads) and the connection check read.

#include "base/AppIni.h"
#include "net/Http.h"
#include "net/Proxy.h"

#include <QString>

namespace velorix::net {

struct PanelSettings {
    // The detail uploads' address prefix: base + "/" + CNPJ + "/" + endpoint file.
    QString endpointBase;
    // PEM bundle trusted instead of the system's store (app.ini "certificado_ca").
    QString caFile;
    // app.ini "proxy" as set: empty for direct, "sistema" for the environment's, or an address
    // such as http://user:password@10.0.0.1:3128 (see ResolveProxy).
    QString proxy;
    // The route of a request to `url`, the same for every request to the panel.
    ProxyRoute proxyFor(const QString& url) const { return ResolveProxy(proxy, url); }
    // endpointBase, caFile and proxy as app.ini holds them; the limits stay as they are.
    void readFrom(const base::AppIni& s) {
        endpointBase = s.novoenvio;
        caFile = s.certificado_ca;
        proxy = s.proxy.trimmed();
    }
    // The summary upload and the company sign-up.
    Limits summary{15000, 0, 120000};
    // Each detail upload: a silent panel must not hang the cycle, and an answer trickling in
    // without ever pausing must not hold it for ever either.
    Limits detail{30000, 300000, 1800000};
    // The best-seller list has limits of its own.
    Limits bestSeller{10000, 30000, 120000};
};

// The address of one detail upload. Nothing is trimmed or escaped: a base ending in "/" gives a
// doubled "/", and an unknown CNPJ two adjacent ones.
QString UploadUrl(const QString& endpointBase, const QString& cnpj, const QString& endpointFile);

}  // namespace velorix::net
