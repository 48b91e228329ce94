#include "net/Secrets.h"

#include <QRegularExpression>
#include <QUrl>

#include <algorithm>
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

QString MaskUrlPasswordsIn(const QString& text) {
    // Up to the last "@" before the address's path: a bare "@" typed in a password belongs to it.
    static const QRegularExpression userInfo(QStringLiteral("([A-Za-z][A-Za-z0-9+.-]*://)([^\\s/'\"<>]*)@"));
    QString out;
    qsizetype last = 0;
    for (auto it = userInfo.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        const QString info = m.captured(2);
        const qsizetype colon = info.indexOf(QLatin1Char(':'));
        out += text.mid(last, m.capturedStart(2) - last);
        out += colon > 0 ? info.left(colon + 1) + QLatin1String("***") : QStringLiteral("***");
        out += QLatin1Char('@');
        last = m.capturedEnd(0);
    }
    return last == 0 ? text : out + text.mid(last);
}

QString RemoveSecrets(const QString& text, QStringList secrets, Qt::CaseSensitivity cs) {
    secrets.removeAll(QString());
    std::sort(secrets.begin(), secrets.end(), [](const QString& a, const QString& b) { return a.size() > b.size(); });
    QRegularExpression::PatternOptions options = QRegularExpression::UseUnicodePropertiesOption;
    if (cs == Qt::CaseInsensitive) options |= QRegularExpression::CaseInsensitiveOption;
    QString out = text;
    for (const QString& s : secrets) {
        const QRegularExpression whole(QStringLiteral("(?<![\\w$])%1(?![\\w$])").arg(QRegularExpression::escape(s)),
                                       options);
        out.replace(whole, QStringLiteral("***"));
    }
    return out;
}

}  // namespace velorix::net
