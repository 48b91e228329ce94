#include "net/Secrets.h"

#include <QUrl>

#include <utility>

namespace velorix::net {

namespace {

// Where the password sits, [first, end); first < 0 when there is none.
std::pair<qsizetype, qsizetype> passwordSpan(const QString& url) {
    const qsizetype scheme = url.indexOf(QLatin1String("://"));
    const qsizetype start = scheme < 0 ? 0 : scheme + 3;
    // The last "@": a password typed with a bare "@" in it is still taken whole.
    const qsizetype at = url.lastIndexOf(QLatin1Char('@'));
    if (at < start) return {-1, -1};
    const qsizetype colon = url.indexOf(QLatin1Char(':'), start);
    if (colon < 0 || colon > at) return {-1, -1};
    return {colon + 1, at};
}

}  // namespace

QString UrlPassword(const QString& url) {
    const auto [first, end] = passwordSpan(url);
    return first < 0 ? QString() : url.mid(first, end - first);
}

QString MaskUrlPassword(const QString& url) {
    const auto [first, end] = passwordSpan(url);
    if (first < 0) return url;
    return url.left(first) + QLatin1String("***") + url.mid(end);
}

QString WithoutUrlPassword(QString text, const QString& url) {
    if (url.isEmpty()) return text;
    text.replace(url, MaskUrlPassword(url));
    if (const QString password = UrlPassword(url); !password.isEmpty()) {
        text.replace(password, QLatin1String("***"));
        const QString decoded = QUrl::fromPercentEncoding(password.toUtf8());
        if (!decoded.isEmpty()) text.replace(decoded, QLatin1String("***"));
    }
    return text;
}

}  // namespace velorix::net
