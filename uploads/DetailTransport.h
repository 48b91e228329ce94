#pragma once
// The request of the detail uploads: a fresh connection per upload, a JSON body POSTed, redirects
// followed, the web panel's certificate verified, success exactly on a final 2xx status.

#include "net/Http.h"
#include "net/PanelSettings.h"

#include <QByteArray>
#include <QString>

namespace velorix::uploads {

// For an answer with a non-2xx status, what() is its status line and statusFailure() is true;
// otherwise what() is the transport's message.
using DetailRequestError = net::HttpError;

// TLS 1.2 and the detail limits of `panel`, or, for the best-seller list, TLS 1.0 to 1.2 and its
// own limits.
enum class DetailKind { List, BestSeller };

// POSTs `body` as "application/json; charset=utf-8" to `url` and returns the final answer's
// body as text. Throws DetailRequestError.
QString PostJson(const QString& url, const QByteArray& body, const net::PanelSettings& panel,
                 DetailKind kind = DetailKind::List);

}  // namespace velorix::uploads
