// The panel reached through a proxy: a real one (tinyproxy) between the program and the panel
// stand-in, both on loopback.
#include "FormHarness.h"
#include "PanelSettings.h"
#include "ScopedEnv.h"
#include "TinyProxy.h"
#include "net/Http.h"
#include "tools/panel/PanelServer.h"
#include "uploads/DetailTransport.h"

#include <gtest/gtest.h>

#include <list>
#include <optional>

using namespace velorix;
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

    std::list<ScopedEnv> env;
    PanelServer panel;
};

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

TEST_F(Proxy, WithoutTheKeyTheDetailUploadsFollowTheEnvironmentAndTheFormUploadsGoDirect) {
    TinyProxy proxy({{}, {}, {panel.port()}});
    env.emplace_back("https_proxy", proxy.url().toUtf8());
    FormHarness h;
    TForm1& f = start(h, {});

    EXPECT_TRUE(f.insere_dados()) << f.Memo_log.Text.toStdString();
    EXPECT_EQ(PostJson(detailUrl(), "{}", f.panelSettings()), "OK");
    EXPECT_EQ(panel.requests().size(), 2u);
    EXPECT_EQ(proxy.tunnels().size(), 1) << proxy.log().toStdString();

    env.emplace_back("no_proxy", "127.0.0.1");
    EXPECT_EQ(PostJson(detailUrl(), "{}", f.panelSettings()), "OK");
    EXPECT_EQ(panel.requests().size(), 3u);
    EXPECT_EQ(proxy.tunnels().size(), 1) << proxy.log().toStdString();
}

TEST_F(Proxy, AFailingProxyIsNamedAndItsPasswordShownNowhere) {
    const int refused = velorix::testing::FreeLoopbackPort();
    TinyProxy asksPassword({kUser, kPassword, {panel.port()}});
    TinyProxy otherPortsOnly({kUser, kPassword, {refused}});
    const QString at = QStringLiteral("@127.0.0.1:%1");
    const struct {
        const char* name;
        QString proxy, password, shown;
    } cases[] = {
        {"refuses the connection", "http://velorix:" + kPassword + at.arg(refused), kPassword,
         "http://velorix:***" + at.arg(refused)},
        {"wants another password", "http://velorix:" + kWrongPassword + at.arg(asksPassword.port()), kWrongPassword,
         "http://velorix:***" + at.arg(asksPassword.port())},
        {"opens no tunnel to the panel's port", otherPortsOnly.url(), kPassword,
         "http://velorix:***" + at.arg(otherPortsOnly.port())},
        {"cannot be read", "socks9://velorix:" + kPassword + at.arg(refused), kPassword,
         "socks9://velorix:***" + at.arg(refused)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FormHarness h;
        TForm1& f = start(h, "proxy=" + c.proxy + "\r\n");
        const QString named = "Falha no proxy " + c.shown;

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
    }
}

TEST(ProxyAddress, ThePasswordIsMasked) {
    const struct {
        QString proxy, shown;
    } cases[] = {
        {"http://user:segredo@10.0.0.1:3128", "http://user:***@10.0.0.1:3128"},
        {"user:segredo@10.0.0.1:3128", "user:***@10.0.0.1:3128"},
        // A bare "@" or ":" typed in the password: all of it is masked.
        {"http://user:seg@re:do@proxy.loja:3128", "http://user:***@proxy.loja:3128"},
        {"http://user@10.0.0.1:3128", "http://user@10.0.0.1:3128"},
        {"http://10.0.0.1:3128", "http://10.0.0.1:3128"},
    };
    for (const auto& c : cases) EXPECT_EQ(net::MaskProxyPassword(c.proxy), c.shown) << c.proxy.toStdString();
}

}  // namespace
