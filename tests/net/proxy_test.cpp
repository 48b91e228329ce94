// Which way a request to the panel goes, how a proxy and its failures are named, and the masking
// of the password an address carries. Requests go through a real proxy (tinyproxy) to the panel
// stand-in, both on loopback.
#include "ChildServer.h"
#include "ScopedEnv.h"
#include "TinyProxy.h"
#include "net/Http.h"
#include "net/PanelSettings.h"
#include "net/Proxy.h"
#include "net/Secrets.h"
#include "tools/panel/PanelServer.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <list>
#include <optional>
#include <utility>
#include <vector>

using namespace velorix::net;
using velorix::panel::PanelServer;
using velorix::testing::ScopedEnv;
using velorix::testing::TinyProxy;

namespace {

using Variables = std::vector<std::pair<const char*, const char*>>;

// Every variable that could steer a proxy starts unset; what a test sets is put back after it.
class ProxyEnvironment : public ::testing::Test {
protected:
    void SetUp() override {
        for (const QString& name : ProxyVariables()) unset(name.toLatin1());
        for (const char* name : {"HTTP_PROXY", "no_proxy", "NO_PROXY"}) unset(name);
    }
    // Newest first: a variable set twice gets its first value back, then the machine's.
    void TearDown() override {
        while (!env.empty()) env.pop_back();
    }

    void unset(const QByteArray& name) {
        names.push_back(name);
        env.emplace_back(names.back().constData(), std::nullopt);
    }
    void set(const char* name, const QByteArray& value) { env.emplace_back(name, value); }

    std::list<QByteArray> names;
    std::list<ScopedEnv> env;
};

using ProxyResolution = ProxyEnvironment;

TEST_F(ProxyResolution, FollowsTheSettingAndForSistemaTheEnvironment) {
    const QString https = QStringLiteral("https://painel.loja.com.br/painel/app.php");
    const QString http = QStringLiteral("http://painel.loja.com.br/painel/app.php");
    const struct {
        const char* name;
        QString setting, url;
        Variables variables;
        QString proxy, variable;  // the route expected; empty proxy: direct
    } cases[] = {
        {"no key: direct whatever the environment says", "", https,
         {{"https_proxy", "http://a:1"}, {"all_proxy", "http://c:1"}}, "", ""},
        {"a blank key is no key", "  ", https, {{"https_proxy", "http://a:1"}}, "", ""},
        {"an address: that proxy, no_proxy plays no part", " http://u:s@10.0.0.1:3128 ", https,
         {{"https_proxy", "http://a:1"}, {"no_proxy", "*"}}, "http://u:s@10.0.0.1:3128", ""},
        {"sistema with nothing set: direct", "sistema", https, {}, "", ""},
        {"https_proxy first", "sistema", https,
         {{"https_proxy", "http://a:1"}, {"HTTPS_PROXY", "http://b:1"}, {"all_proxy", "http://c:1"}}, "http://a:1",
         "https_proxy"},
        {"then HTTPS_PROXY, the key in any case", "SISTEMA", https,
         {{"HTTPS_PROXY", "http://b:1"}, {"all_proxy", "http://c:1"}}, "http://b:1", "HTTPS_PROXY"},
        {"then all_proxy; http_proxy is not for https", "Sistema", https,
         {{"http_proxy", "http://h:1"}, {"all_proxy", "http://c:1"}, {"ALL_PROXY", "http://d:1"}}, "http://c:1",
         "all_proxy"},
        {"then ALL_PROXY", "sistema", https, {{"ALL_PROXY", "http://d:1"}}, "http://d:1", "ALL_PROXY"},
        {"a blank variable is skipped", "sistema", https, {{"https_proxy", "  "}, {"all_proxy", " http://c:1 "}},
         "http://c:1", "all_proxy"},
        {"an http address takes http_proxy", "sistema", http,
         {{"https_proxy", "http://a:1"}, {"http_proxy", "http://h:1"}}, "http://h:1", "http_proxy"},
        {"but never HTTP_PROXY, which a web server may set from a request", "sistema", http,
         {{"HTTP_PROXY", "http://H:1"}}, "", ""},
        {"no_proxy naming the host", "sistema", https,
         {{"https_proxy", "http://a:1"}, {"no_proxy", "outra.com, PAINEL.loja.com.br "}}, "", ""},
        {"no_proxy naming a domain above it", "sistema", https,
         {{"https_proxy", "http://a:1"}, {"no_proxy", "loja.com.br"}}, "", ""},
        {"with a leading dot", "sistema", https, {{"https_proxy", "http://a:1"}, {"no_proxy", ".loja.com.br"}}, "",
         ""},
        {"only whole labels match", "sistema", https, {{"https_proxy", "http://a:1"}, {"no_proxy", "oja.com.br"}},
         "http://a:1", "https_proxy"},
        {"an address range holds no names", "sistema", https,
         {{"https_proxy", "http://a:1"}, {"no_proxy", "10.0.0.0/8"}}, "http://a:1", "https_proxy"},
        {"an address in a range", "sistema", QStringLiteral("https://10.1.2.3:8443/app.php"),
         {{"https_proxy", "http://a:1"}, {"no_proxy", "10.0.0.0/8"}}, "", ""},
        {"an IPv6 address in brackets", "sistema", QStringLiteral("https://[::1]:8443/app.php"),
         {{"https_proxy", "http://a:1"}, {"no_proxy", "[::1]"}}, "", ""},
        {"every host", "sistema", https, {{"https_proxy", "http://a:1"}, {"no_proxy", "*"}}, "", ""},
        {"NO_PROXY when no_proxy is empty", "sistema", https,
         {{"https_proxy", "http://a:1"}, {"no_proxy", ""}, {"NO_PROXY", "painel.loja.com.br"}}, "", ""},
        {"no_proxy before NO_PROXY", "sistema", https,
         {{"https_proxy", "http://a:1"}, {"no_proxy", "outra.com"}, {"NO_PROXY", "painel.loja.com.br"}},
         "http://a:1", "https_proxy"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::size_t scope = env.size();
        for (const auto& [name, value] : c.variables) set(name, value);
        const ProxyRoute route = ResolveProxy(c.setting, c.url);
        EXPECT_EQ(route.url, c.proxy);
        EXPECT_EQ(route.variable, c.variable);
        EXPECT_EQ(route.direct(), c.proxy.isEmpty());
        PanelSettings settings;
        settings.proxy = c.setting;
        EXPECT_EQ(settings.proxyFor(c.url).url, c.proxy);
        while (env.size() > scope) env.pop_back();
    }
}

TEST(ProxyRoute, IsNamedWithItsPasswordMaskedAndWhereToLook) {
    const ProxyRoute set{"http://loja:Segredo1@10.0.0.1:3128", ""};
    EXPECT_EQ(set.name(), "proxy http://loja:***@10.0.0.1:3128");
    EXPECT_EQ(set.advice(), "confira a chave proxy do app.ini");
    const ProxyRoute fromEnvironment{"http://loja:Segredo1@10.0.0.1:3128", "HTTPS_PROXY"};
    EXPECT_EQ(fromEnvironment.name(), "proxy do ambiente HTTPS_PROXY=http://loja:***@10.0.0.1:3128");
    EXPECT_EQ(fromEnvironment.advice(),
              "confira a variável HTTPS_PROXY do ambiente, escolhida pela chave proxy=sistema do app.ini");
}

TEST(ProxyAddress, ThePasswordIsFoundAndMasked) {
    const struct {
        QString proxy, password, shown;
    } cases[] = {
        {"http://user:segredo@10.0.0.1:3128", "segredo", "http://user:***@10.0.0.1:3128"},
        {"user:segredo@10.0.0.1:3128", "segredo", "user:***@10.0.0.1:3128"},
        // A bare "@" or ":" typed in the password: all of it is masked.
        {"http://user:seg@re:do@proxy.loja:3128", "seg@re:do", "http://user:***@proxy.loja:3128"},
        {"http://user:@10.0.0.1:3128", "", "http://user:***@10.0.0.1:3128"},
        {"http://user@10.0.0.1:3128", "", "http://user@10.0.0.1:3128"},
        {"http://10.0.0.1:3128", "", "http://10.0.0.1:3128"},
        {"", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.proxy.toStdString());
        EXPECT_EQ(UrlPassword(c.proxy), c.password);
        EXPECT_EQ(MaskUrlPassword(c.proxy), c.shown);
    }
}

// An error text loses every trace of the password: inside the address, alone, as written there and
// percent-decoded.
TEST(ProxyAddress, ATextLosesEveryTraceOfThePassword) {
    const QString url = QStringLiteral("http://loja:p%40ss-77@10.0.0.1:3128");
    const struct {
        QString text, shown;
    } cases[] = {
        {"Could not resolve proxy: http://loja:p%40ss-77@10.0.0.1:3128",
         "Could not resolve proxy: http://loja:***@10.0.0.1:3128"},
        {"auth p%40ss-77 refused, p@ss-77 too", "auth *** refused, *** too"},
        {"nothing of it here", "nothing of it here"},
    };
    for (const auto& c : cases) EXPECT_EQ(WithoutUrlPassword(c.text, url), c.shown) << c.text.toStdString();
    EXPECT_EQ(WithoutUrlPassword("http://10.0.0.1:3128 down", "http://10.0.0.1:3128"), "http://10.0.0.1:3128 down");
    EXPECT_EQ(WithoutUrlPassword("as it was", ""), "as it was");
}

const QString kUser = QStringLiteral("velorix");
const QString kPassword = QStringLiteral("PrxSenha-9931");
const QString kWrongPassword = QStringLiteral("Errada-5521");

class ProxyRequests : public ProxyEnvironment {
protected:
    void SetUp() override {
        ProxyEnvironment::SetUp();
        panel.start();
        QFile out(ca);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(QByteArray::fromStdString(panel.certificatePem()));
    }

    Request to(ProxyRoute route) const {
        Request r;
        r.url = QString::fromStdString(panel.url("/painel/1/api_vendas.php"));
        r.caFile = ca;
        r.limits = {20000, 0, 60000};
        r.proxy = std::move(route);
        return r;
    }
    QString target() const { return QStringLiteral("127.0.0.1:%1").arg(panel.port()); }

    QTemporaryDir dir;
    const QString ca = dir.filePath("panel-ca.pem");
    PanelServer panel;
};

// The route decided is the route taken: a proxy carries the request (the probe's too), and a
// direct request never goes through the environment's proxy behind the program's back.
TEST_F(ProxyRequests, TheRouteDecidedIsTheRouteTaken) {
    TinyProxy proxy({kUser, kPassword, {panel.port()}});
    for (const char* variable : {"https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY", "http_proxy"}) {
        set(variable, "http://127.0.0.1:" + QByteArray::number(velorix::testing::FreeLoopbackPort()));
    }

    EXPECT_EQ(Post(to({})).text, "OK");
    EXPECT_EQ(Post(to({proxy.url(), ""})).text, "OK");
    EXPECT_EQ(Probe(to({proxy.url(), "https_proxy"})).failure, ProbeFailure::None);
    EXPECT_EQ(proxy.tunnels(), QStringList({target(), target()})) << proxy.log().toStdString();
    EXPECT_EQ(panel.requests().size(), 3u);
}

TEST_F(ProxyRequests, AFailingProxyIsNamedAndItsPasswordShownNowhere) {
    const int refused = velorix::testing::FreeLoopbackPort();
    TinyProxy asksPassword({kUser, kPassword, {panel.port()}});
    TinyProxy otherPortsOnly({kUser, kPassword, {refused}});
    const QString at = QStringLiteral("@127.0.0.1:%1");
    const struct {
        const char* name;
        QString proxy, password, shown;
        std::optional<ProbeFailure> probe;  // none: libcurl's versions differ
    } cases[] = {
        {"refuses the connection", "http://velorix:" + kPassword + at.arg(refused), kPassword,
         "http://velorix:***" + at.arg(refused), ProbeFailure::Connect},
        {"wants another password", "http://velorix:" + kWrongPassword + at.arg(asksPassword.port()), kWrongPassword,
         "http://velorix:***" + at.arg(asksPassword.port()), ProbeFailure::Proxy},
        {"opens no tunnel to the panel's port", otherPortsOnly.url(), kPassword,
         "http://velorix:***" + at.arg(otherPortsOnly.port()), ProbeFailure::Proxy},
        {"cannot be read", "socks9://velorix:" + kPassword + at.arg(refused), kPassword,
         "socks9://velorix:***" + at.arg(refused), std::nullopt},
    };
    for (const auto& c : cases) {
        // The same proxy set in app.ini, and taken from the environment.
        for (const QString& variable : {QString(), QStringLiteral("https_proxy")}) {
            SCOPED_TRACE(std::string(c.name) + " " + variable.toStdString());
            const QString named =
                variable.isEmpty()
                    ? "Falha no proxy " + c.shown + " (confira a chave proxy do app.ini): "
                    : QStringLiteral("Falha no proxy do ambiente %1=%2 (confira a variável %1 do ambiente, "
                                     "escolhida pela chave proxy=sistema do app.ini): ")
                          .arg(variable, c.shown);
            try {
                Post(to({c.proxy, variable}));
                ADD_FAILURE() << "the request went through";
            } catch (const HttpError& e) {
                const QString message = QString::fromUtf8(e.what());
                EXPECT_TRUE(message.startsWith(named)) << e.what();
                EXPECT_FALSE(message.contains(c.password)) << e.what();
                EXPECT_FALSE(e.statusFailure());
            }
            if (c.probe) {
                EXPECT_EQ(Probe(to({c.proxy, variable})).failure, *c.probe);
            }
        }
    }
    EXPECT_TRUE(panel.requests().empty());
}

}  // namespace
