#include "net/Proxy.h"

#include "net/Secrets.h"

#include <QHostAddress>
#include <QUrl>

namespace velorix::net {

namespace {

// As libcurl reads them: the scheme's own variable (only lower case for http, which a web server
// may set from a request header), then the catch-all.
const QStringList kHttpsVariables = {"https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"};
const QStringList kHttpVariables = {"http_proxy", "all_proxy", "ALL_PROXY"};
const QStringList kNoProxyVariables = {"no_proxy", "NO_PROXY"};

// no_proxy: names (a leading "." allowed) matching the host or a domain above it, addresses,
// address ranges ("10.0.0.0/8"), or "*" for every host.
bool excluded(const QString& host, const QString& noProxy) {
    if (host.isEmpty()) return false;
    const QString h = host.toLower();
    const QHostAddress address(h);
    for (QString entry : noProxy.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        entry = entry.trimmed().toLower();
        if (entry == QLatin1String("*")) return true;
        if (entry.startsWith(QLatin1Char('['))) entry = entry.mid(1).remove(QLatin1Char(']'));
        while (entry.startsWith(QLatin1Char('.'))) entry.remove(0, 1);
        if (entry.isEmpty()) continue;
        if (!address.isNull() && entry.contains(QLatin1Char('/'))) {
            if (address.isInSubnet(QHostAddress::parseSubnet(entry))) return true;
            continue;
        }
        if (h == entry || h.endsWith(QLatin1Char('.') + entry)) return true;
    }
    return false;
}

}  // namespace

QString ProxyRoute::name() const {
    if (variable.isEmpty()) return QStringLiteral("proxy ") + MaskUrlPassword(url);
    return QStringLiteral("proxy do ambiente %1=%2").arg(variable, MaskUrlPassword(url));
}

QString ProxyRoute::advice() const {
    if (variable.isEmpty()) return QStringLiteral("confira a chave proxy do app.ini");
    return QStringLiteral("confira a variável %1 do ambiente, escolhida pela chave proxy=%2 do app.ini")
        .arg(variable, QLatin1String(kProxyFromEnvironment));
}

ProxyRoute ResolveProxy(const QString& setting, const QString& url) {
    const QString s = setting.trimmed();
    if (s.isEmpty()) return {};
    if (s.compare(QLatin1String(kProxyFromEnvironment), Qt::CaseInsensitive) != 0) return {s, {}};
    const QUrl target(url.trimmed());
    const bool https = target.scheme().compare(QLatin1String("http"), Qt::CaseInsensitive) != 0;
    for (const QString& v : https ? kHttpsVariables : kHttpVariables) {
        const QString proxy = qEnvironmentVariable(v.toLatin1().constData()).trimmed();
        if (proxy.isEmpty()) continue;
        for (const QString& n : kNoProxyVariables) {
            const QString noProxy = qEnvironmentVariable(n.toLatin1().constData());
            if (!noProxy.trimmed().isEmpty()) {
                if (excluded(target.host(), noProxy)) return {};
                break;
            }
        }
        return {proxy, v};
    }
    return {};
}

const QStringList& ProxyVariables() {
    static const QStringList all = [] {
        QStringList v = kHttpsVariables + kHttpVariables;
        v.removeDuplicates();
        return v;
    }();
    return all;
}

}  // namespace velorix::net
