#pragma once
// How the program reaches the web panel: the one value both upload kinds (the form uploads and
// the detail uploads) and the connection check read.

#include "net/Http.h"

#include <QString>
#include <optional>

namespace velorix::net {

struct PanelSettings {
    // The detail uploads' address prefix: base + "/" + CNPJ + "/" + endpoint file.
    QString endpointBase;
    // PEM bundle trusted instead of the system's store (app.ini "certificado_ca").
    QString caFile;
    // The proxy every request to the panel goes through (app.ini "proxy", for example
    // http://user:password@10.0.0.1:3128); empty when none is set.
    QString proxy;
    // What the form uploads (summary upload, sign-up) pass as net::Request::proxy: the set proxy,
    // else direct, as they always went.
    std::optional<QString> formProxy() const { return proxy; }
    // What the detail uploads pass: the set proxy, else the standard environment (https_proxy,
    // no_proxy).
    std::optional<QString> detailProxy() const {
        return proxy.isEmpty() ? std::nullopt : std::optional<QString>(proxy);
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
