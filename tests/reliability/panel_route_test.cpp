// The way to the panel every upload kind takes (the summary upload, the company sign-up, the detail
// uploads): the certificate authority it trusts, and the proxy, a real one (tinyproxy) between the
// program and the panel stand-in, both on loopback.
#include "FormHarness.h"
#include "PanelSettings.h"
#include "ScopedEnv.h"
#include "TinyProxy.h"
#include "net/Http.h"
#include "summary/CompanySignUp.h"
#include "summary/FormClient.h"
#include "tools/panel/PanelServer.h"
#include "uploads/DetailTransport.h"

#include <gtest/gtest.h>

#include <list>
#include <optional>

using namespace velorix;
using namespace velorix::uploads;
using namespace velorix::shell;
using velorix::panel::PanelServer;
using velorix::testing::FormHarness;
using velorix::testing::ScopedEnv;
using velorix::testing::TinyProxy;

namespace {

const QString kUser = QStringLiteral("velorix");
const QString kPassword = QStringLiteral("PrxSenha-9931");
const QString kWrongPassword = QStringLiteral("Errada-5521");

class Proxy : public ::testing::Test {
protected:
    void SetUp() override {
        // Whatever proxy the machine running the tests has is not part of them.
        for (const char* name :
             {"http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY", "no_proxy", "NO_PROXY"}) {
            env.emplace_back(name, std::nullopt);
        }
        panel.start();
    }
    // Newest first: a variable set twice gets its first value back, then the machine's.
    void TearDown() override {
        while (!env.empty()) env.pop_back();
    }

    // A form over the panel with `extra` app.ini lines, started, its log empty.
    TForm1& start(FormHarness& h, const QString& extra) {
        velorix::testing::writePanelSettings(h, panel, extra.toUtf8());
        h.make();
        h.form->clearLog();
        return *h.form;
    }

    QString detailUrl() const { return QString::fromStdString(panel.url("/painel/1/api_vendas.php")); }

    // The company sign-up through the form's settings, with a company of its own (no ERP here).
    void signUp(TForm1& f) {
        summary::SignUp s{f.routineContext(), &f.IdHTTP1(), f.panelSettings(),
                          QString::fromStdString(panel.url("/cadastro.php")), [] {
                              return summary::CompanyForm{"12345678000199", "Loja Ltda", "Loja", "Ana",
                                                          "loja@exemplo.com.br"};
                          }};
        summary::SignUpCompany(s);
    }

    std::list<ScopedEnv> env;
    PanelServer panel;
};

// With no "certificado_ca", a panel whose CA the computer trusts through the standard environment
// (the variables curl's own tool and OpenSSL read) is trusted by both upload kinds; without the
// variable the same panel is not.
TEST(HttpTrust, WithoutACaFileTheStandardEnvironmentIsTrusted) {
    // Whatever CA variables the machine running the tests has are not part of them.
    ScopedEnv noBundle("CURL_CA_BUNDLE", std::nullopt), noCertFile("SSL_CERT_FILE", std::nullopt);
    velorix::testing::FormHarness h;
    PanelServer panel;
    panel.start();
    velorix::testing::writePanelSettings(h, panel);
    h.make();
    h.form->panel.caFile.clear();
    const QByteArray ca = h.path("panel-ca.pem").toLocal8Bit();
    const QString detailUrl = QString::fromStdString(panel.url("/painel/1/api_vendas.php"));

    EXPECT_FALSE(h.form->insere_dados());
    EXPECT_THROW(PostJson(detailUrl, "{}", h.form->panelSettings()), DetailRequestError);
    for (const char* variable : {"CURL_CA_BUNDLE", "SSL_CERT_FILE"}) {
        SCOPED_TRACE(variable);
        ScopedEnv env(variable, ca);
        panel.clear();
        EXPECT_TRUE(h.form->insere_dados()) << h.form->Memo_log.Text.toStdString();
        EXPECT_EQ(PostJson(detailUrl, "{}", h.form->panelSettings()), "OK");
        EXPECT_EQ(panel.requests().size(), 2u);
    }
    // A CA file named in app.ini wins over the environment.
    ScopedEnv env("CURL_CA_BUNDLE", "/nonexistent/bundle.pem");
    h.form->panel.caFile = h.path("panel-ca.pem");
    EXPECT_TRUE(h.form->insere_dados()) << h.form->Memo_log.Text.toStdString();
}

TEST_F(Proxy, TheSetProxyCarriesBothUploadKindsWhateverTheEnvironmentSays) {
    TinyProxy proxy({kUser, kPassword, {panel.port()}});
    env.emplace_back("https_proxy", "http://127.0.0.1:" + QByteArray::number(velorix::testing::FreeLoopbackPort()));
    env.emplace_back("no_proxy", "127.0.0.1,localhost");
    FormHarness h;
    TForm1& f = start(h, "proxy=" + proxy.url() + "\r\n");

    EXPECT_TRUE(f.insere_dados()) << f.Memo_log.Text.toStdString();
    EXPECT_EQ(PostJson(detailUrl(), "{}", f.panelSettings()), "OK");
    EXPECT_EQ(PostJson(detailUrl(), "{}", f.panelSettings(), DetailKind::BestSeller), "OK");
    EXPECT_EQ(panel.requests().size(), 3u);
    const QString target = QStringLiteral("127.0.0.1:%1").arg(panel.port());
    EXPECT_EQ(proxy.tunnels(), QStringList({target, target, target})) << proxy.log().toStdString();
}

TEST_F(Proxy, WithoutTheKeyEveryRequestGoesDirectWhateverTheEnvironmentSays) {
    const QByteArray closed = "http://127.0.0.1:" + QByteArray::number(velorix::testing::FreeLoopbackPort());
    for (const char* name : {"https_proxy", "HTTPS_PROXY", "http_proxy", "all_proxy", "ALL_PROXY"}) {
        env.emplace_back(name, closed);
    }
    for (const QString& extra : {QString(), QStringLiteral("proxy=\r\n"), QStringLiteral("proxy=  \r\n")}) {
        SCOPED_TRACE(extra.toStdString());
        panel.clear();
        FormHarness h;
        TForm1& f = start(h, extra);
        EXPECT_TRUE(f.insere_dados()) << f.Memo_log.Text.toStdString();
        signUp(f);
        EXPECT_EQ(PostJson(detailUrl(), "{}", f.panelSettings()), "OK");
        EXPECT_EQ(PostJson(detailUrl(), "{}", f.panelSettings(), DetailKind::BestSeller), "OK");
        EXPECT_EQ(panel.requests().size(), 4u) << f.Memo_log.Text.toStdString();
    }
}

TEST_F(Proxy, SistemaSendsEveryRequestThroughTheEnvironmentsProxyAndNoProxyAroundIt) {
    TinyProxy proxy({{}, {}, {panel.port()}});
    const QString target = QStringLiteral("127.0.0.1:%1").arg(panel.port());
    // The panel is https: https_proxy or its upper-case form, else all_proxy; http_proxy is for
    // http addresses only.
    const struct {
        const char* variable;
        const char* other;  // set beside it, pointing nowhere, and not used
    } cases[] = {{"https_proxy", "http_proxy"}, {"HTTPS_PROXY", nullptr}, {"all_proxy", "http_proxy"}};
    const QByteArray closed = "http://127.0.0.1:" + QByteArray::number(velorix::testing::FreeLoopbackPort());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.variable);
        const std::size_t scope = env.size();
        env.emplace_back(c.variable, proxy.url().toUtf8());
        if (c.other) env.emplace_back(c.other, closed);
        panel.clear();
        const qsizetype before = proxy.tunnels().size();
        FormHarness h;
        TForm1& f = start(h, "proxy=sistema\r\n");
        EXPECT_TRUE(f.insere_dados()) << f.Memo_log.Text.toStdString();
        signUp(f);
        EXPECT_EQ(PostJson(detailUrl(), "{}", f.panelSettings()), "OK");
        EXPECT_EQ(PostJson(detailUrl(), "{}", f.panelSettings(), DetailKind::BestSeller), "OK");
        EXPECT_EQ(panel.requests().size(), 4u) << f.Memo_log.Text.toStdString();
        EXPECT_EQ(proxy.tunnels().mid(before), QStringList({target, target, target, target}))
            << proxy.log().toStdString();

        // A host no_proxy names is reached directly.
        for (const char* noProxy : {"127.0.0.1", "localhost,.127.0.0.1", "127.0.0.0/8", "*"}) {
            SCOPED_TRACE(noProxy);
            const std::size_t inner = env.size();
            env.emplace_back("no_proxy", noProxy);
            EXPECT_TRUE(f.insere_dados()) << f.Memo_log.Text.toStdString();
            EXPECT_EQ(PostJson(detailUrl(), "{}", f.panelSettings()), "OK");
            EXPECT_EQ(proxy.tunnels().size(), before + 4) << proxy.log().toStdString();
            while (env.size() > inner) env.pop_back();
        }
        while (env.size() > scope) env.pop_back();
    }
}

TEST_F(Proxy, AFailingProxyIsNamedAndItsPasswordShownNowhere) {
    const int refused = velorix::testing::FreeLoopbackPort();
    TinyProxy asksPassword({kUser, kPassword, {panel.port()}});
    TinyProxy otherPortsOnly({kUser, kPassword, {refused}});
    const QString at = QStringLiteral("@127.0.0.1:%1");
    // With `variable` the proxy comes from the environment (app.ini: proxy=sistema).
    const struct {
        const char* name;
        QString proxy, password, shown;
        const char* variable = nullptr;
    } cases[] = {
        {"refuses the connection", "http://velorix:" + kPassword + at.arg(refused), kPassword,
         "http://velorix:***" + at.arg(refused)},
        {"wants another password", "http://velorix:" + kWrongPassword + at.arg(asksPassword.port()), kWrongPassword,
         "http://velorix:***" + at.arg(asksPassword.port())},
        {"opens no tunnel to the panel's port", otherPortsOnly.url(), kPassword,
         "http://velorix:***" + at.arg(otherPortsOnly.port())},
        {"cannot be read", "socks9://velorix:" + kPassword + at.arg(refused), kPassword,
         "socks9://velorix:***" + at.arg(refused)},
        {"the environment's refuses the connection", "http://velorix:" + kPassword + at.arg(refused), kPassword,
         "http://velorix:***" + at.arg(refused), "https_proxy"},
        {"the environment's wants another password", "http://velorix:" + kWrongPassword + at.arg(asksPassword.port()),
         kWrongPassword, "http://velorix:***" + at.arg(asksPassword.port()), "HTTPS_PROXY"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::size_t scope = env.size();
        if (c.variable) env.emplace_back(c.variable, c.proxy.toUtf8());
        FormHarness h;
        TForm1& f = start(h, "proxy=" + (c.variable ? QStringLiteral("sistema") : c.proxy) + "\r\n");
        // Which proxy, and where it came from.
        const QString named =
            c.variable ? QStringLiteral("Falha no proxy do ambiente %1=%2 (confira a variável %1 do ambiente, "
                                        "escolhida pela chave proxy=sistema do app.ini): ")
                             .arg(QLatin1String(c.variable), c.shown)
                       : "Falha no proxy " + c.shown + " (confira a chave proxy do app.ini): ";

        EXPECT_FALSE(f.insere_dados());
        const QStringList lines = f.Memo_log.Text.split('\n');
        ASSERT_GE(lines.size(), 2);
        EXPECT_TRUE(lines[1].startsWith(named)) << lines[1].toStdString();
        EXPECT_FALSE(f.Memo_log.Text.contains(c.password)) << f.Memo_log.Text.toStdString();
        try {
            PostJson(detailUrl(), "{}", f.panelSettings());
            ADD_FAILURE() << "the detail upload went through";
        } catch (const DetailRequestError& e) {
            const QString message = QString::fromUtf8(e.what());
            EXPECT_TRUE(message.startsWith(named)) << e.what();
            EXPECT_FALSE(message.contains(c.password)) << e.what();
        }
        EXPECT_TRUE(panel.requests().empty());
        while (env.size() > scope) env.pop_back();
    }
}

}  // namespace
