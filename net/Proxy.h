#pragma once
// Which proxy a request to the web panel goes through. One rule for every request (the summary
// upload, the company sign-up, the detail uploads and the connection check), set by the app.ini
// key "proxy":
//   absent or empty   direct, whatever the environment says;
//   "sistema"         the environment's https_proxy / http_proxy / all_proxy, no_proxy honoured;
//   anything else     that proxy's address, for every request (no_proxy plays no part).

#include <QString>
#include <QStringList>

namespace velorix::net {

// The app.ini value that hands the choice to the environment.
inline constexpr const char* kProxyFromEnvironment = "sistema";

// The route of one request.
struct ProxyRoute {
    QString url;       // the proxy's address; empty: direct
    QString variable;  // the environment variable it came from; empty for the app.ini key

    bool direct() const { return url.isEmpty(); }
    // The proxy as a message names it, password masked: "proxy http://loja:***@10.0.0.1:3128" or
    // "proxy do ambiente https_proxy=http://loja:***@10.0.0.1:3128".
    QString name() const;
    // What to look at when it fails: "confira a chave proxy do app.ini", or for the environment's
    // "confira a variável https_proxy do ambiente, escolhida pela chave proxy=sistema do app.ini".
    QString advice() const;
};

// The route a request to `url` takes under the app.ini value `setting`.
ProxyRoute ResolveProxy(const QString& setting, const QString& url);

// Every environment variable that names a proxy, in the order they are read; their passwords are
// secrets wherever they might be shown.
const QStringList& ProxyVariables();

}  // namespace velorix::net
