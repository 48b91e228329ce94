// The request layer both upload kinds share, against the panel stand-in over HTTPS.
#include "FormHarness.h"
#include "PanelSettings.h"
#include "ScopedEnv.h"
#include "summary/FormClient.h"
#include "tools/panel/PanelServer.h"
#include "uploads/DetailTransport.h"

#include <gtest/gtest.h>

using namespace velorix;
using velorix::panel::PanelServer;
using velorix::testing::ScopedEnv;

namespace {

// With no "certificado_ca", a panel whose CA the computer trusts through the standard environment
// (the variables curl's own tool and OpenSSL read) is trusted by both upload kinds; without the
// variable the same panel is not.
TEST(HttpTrust, WithoutACaFileTheStandardEnvironmentIsTrusted) {
    velorix::testing::FormHarness h;
    PanelServer panel;
    panel.start();
    velorix::testing::writePanelSettings(h, panel);
    h.make();
    h.form->panel.caFile.clear();
    const QByteArray ca = h.path("panel-ca.pem").toLocal8Bit();
    const QString detailUrl = QString::fromStdString(panel.url("/painel/1/api_vendas.php"));
    // Whatever the machine running the tests trusts is not part of them.
    ScopedEnv noBundle("CURL_CA_BUNDLE", std::nullopt), noFile("SSL_CERT_FILE", std::nullopt);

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

}  // namespace
