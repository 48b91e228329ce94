#pragma once
// The window's long-lived HTTP client of the two form uploads (IdHTTP1): one handle for the whole
// run, cookies kept in memory, redirects not followed, the server's certificate verified.

#include "base/ThreadBound.h"
#include "net/Http.h"
#include "net/PanelSettings.h"

#include <QList>
#include <QString>
#include <utility>

namespace velorix::summary {

using net::HttpError;

class FormClient {
public:
    // Posts the form with the summary limits, the CA file and the proxy of `panel`; returns the
    // answer body decoded as text. Throws HttpError with a readable message on any failure:
    // transport, TLS, or a status other than 2xx (the status line).
    QString post(const QString& url, const QList<std::pair<QString, QString>>& fields, const net::PanelSettings& panel);

    // The headers of both form uploads, as the panel has always seen them.
    static constexpr const char* accept = "text/html, image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, */*";
    static constexpr const char* userAgent = "Mozilla/4.0";

private:
    base::ThreadBound thread_;  // one libcurl handle: used on one thread (the engine's)
    net::Session session_;
};

}  // namespace velorix::summary
