// The connection check against the real servers: every check passes when everything is up, and
// each broken part fails its own line with a reason a technician can act on.
#include "CheckFixture.h"
#include "ChildServer.h"
#include "FormHarness.h"
#include "PanelSettings.h"
#include "PrivateFirebird.h"
#include "ScopedEnv.h"

#include <QProcess>
#include <gtest/gtest.h>
#include <openssl/x509_vfy.h>

#include <arpa/inet.h>
#include <functional>
#include <list>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace velorix;
using namespace velorix::base;
using namespace velorix::shell;
using namespace velorix::testing;
using diagnostics::CheckContext;
using diagnostics::CheckReport;
using panel::PanelOptions;
using panel::PanelServer;

using velorix::testing::FreeLoopbackPort;

namespace {

QStringList components(const CheckReport& r) {
    QStringList out;
    for (const auto& l : r.lines) out << l.component;
    return out;
}

const diagnostics::CheckLine* lineOf(const CheckReport& r, const QString& component) {
    for (const auto& l : r.lines)
        if (l.component == component) return &l;
    return nullptr;
}

// Nothing but HEADs reached the panel: the check never posts.
void expectNothingPosted(const PanelServer& panel) {
    for (const auto& req : panel.requests()) EXPECT_EQ(req.method, "HEAD") << req.path;
}

class ConnectionCheck : public ::testing::Test {
protected:
    static void SetUpTestSuite() { erp_ = ErpFixture::create(QStringLiteral("check")).release(); }
    static void TearDownTestSuite() {
        delete erp_;
        erp_ = nullptr;
    }

    void SetUp() override {
        ASSERT_TRUE(erp_);
        store = StoreDb::create(QStringLiteral("check"));
        seedShop(*erp_, *store);
        panel = std::make_unique<PanelServer>();
        panel->start();
        caFile = writeFile(dir, "panel-ca.pem", QByteArray::fromStdString(panel->certificatePem()));
    }

    CheckContext context() { return checkOver(*erp_, *panel, caFile, *store); }

    static ErpFixture* erp_;
    std::unique_ptr<StoreDb> store;
    std::unique_ptr<PanelServer> panel;
    QTemporaryDir dir;
    QString caFile;
};

ErpFixture* ConnectionCheck::erp_ = nullptr;

TEST_F(ConnectionCheck, EverythingUpGivesOneOkLinePerComponentAndPostsNothing) {
    const CheckReport r = RunCheck(context());
    EXPECT_EQ(r.exitCode(), 0) << r.text().join('\n').toStdString();
    EXPECT_EQ(components(r), (QStringList{"ERP", "Painel", "Loja", QStringLiteral("Relógio")}));
    for (const QString& line : r.text()) EXPECT_TRUE(line.contains(" OK: ")) << line.toStdString();
    EXPECT_TRUE(lineOf(r, "ERP")->text.contains(kCheckCnpj));
    ASSERT_FALSE(panel->requests().empty());
    expectNothingPosted(*panel);
    // The store's credentials read on the way, for the diagnostics bundle to take out.
    EXPECT_TRUE(r.secrets.contains(store->password()));
    EXPECT_TRUE(r.secrets.contains(store->user()));
}

// The button reads the window as it is now: its addresses and boxes, not what app.ini said at start.
TEST_F(ConnectionCheck, TheButtonChecksWhatTheWindowShowsAndWritesTheLinesToTheActivityLog) {
    FormHarness h;
    h.write("Banco.ini", erp_->bancoIni().toUtf8());
    writePanelSettings(
        h, *panel,
        "Catalogo=1\r\ncatalogo_servidor=" + store->host().toUtf8() + ":" + QByteArray::number(store->port()) + "\r\n");
    h.fakes.clock->set(QDateTime::currentDateTime());
    TForm1& f = h.make();
    store->exec("DROP TABLE produto_estoque");
    f.chkCatalogo.Checked = false;  // unticked in the window, not yet saved
    f.clearLog();
    const CheckReport r = f.btnTestarConexoesClick();
    EXPECT_EQ(r.exitCode(), 0) << r.text().join('\n').toStdString();
    EXPECT_EQ(f.Memo_log.lines(), QStringList{QStringLiteral("Testando as conexões...")} + r.text());
    EXPECT_TRUE(lineOf(r, "Loja")->text.contains("desativada"));
    f.edt_api.Text = QStringLiteral("https://127.0.0.1:%1/app.php").arg(FreeLoopbackPort());
    f.edtEmpresa.Text = f.edt_api.Text;
    EXPECT_FALSE(lineOf(f.btnTestarConexoesClick(), "Painel")->ok);
    expectNothingPosted(*panel);
    f.conexao().close();
}

const QString kProxyPasswords[] = {QStringLiteral("Prox-Senha77"), QStringLiteral("Prox#Senha77")};

struct Case {
    const char* name;
    // A panel of the case's own at both addresses (nullopt: the good one).
    std::optional<PanelOptions> ownPanel;
    bool trustOwnPanel;
    std::function<void(CheckContext&, StoreDb&, ErpFixture&)> change;
    QString component;
    bool ok;
    QString reason;  // part of the line
};

PanelOptions certificateFor(std::vector<std::string> hosts) {
    PanelOptions o;
    o.certificate.hosts = std::move(hosts);
    return o;
}

PanelOptions expiredCertificate() {
    PanelOptions o;
    o.certificate.validFrom = -std::chrono::hours(48);
    o.certificate.validUntil = -std::chrono::hours(24);
    return o;
}

// Issued for tomorrow: it looks not yet valid.
PanelOptions futureCertificate() {
    PanelOptions o;
    o.certificate.validFrom = std::chrono::hours(24);
    return o;
}

PanelOptions plainHttp() {
    PanelOptions o;
    o.https = false;
    return o;
}

void none(CheckContext&, StoreDb&, ErpFixture&) {}

const Case kCases[] = {
    {"panel down", std::nullopt, true,
     [](CheckContext& c, StoreDb&, ErpFixture&) {
         c.summaryUrl = c.panel.endpointBase = QStringLiteral("https://127.0.0.1:%1/app.php").arg(FreeLoopbackPort());
     },
     "Painel", false, QStringLiteral("recusou a conexão")},
    {"proxy refusing connections", std::nullopt, true,
     [](CheckContext& c, StoreDb&, ErpFixture&) {
         c.panel.proxy = QStringLiteral("http://tec:%1@127.0.0.1:%2").arg(kProxyPasswords[0]).arg(FreeLoopbackPort());
     },
     "Painel", false, QStringLiteral("sem conexão com o proxy")},
    // libcurl cannot read this address (the "#"), and quotes it whole in its message.
    {"proxy address with a bare # in the password", std::nullopt, true,
     [](CheckContext& c, StoreDb&, ErpFixture&) {
         c.panel.proxy = QStringLiteral("http://tec:%1@127.0.0.1:9").arg(kProxyPasswords[1]);
     },
     "Painel", false, QStringLiteral("o endereço do proxy não pôde ser lido")},
    {"certificate for another host", certificateFor({"painel.exemplo.com.br"}), true, none, "Painel", false,
     QStringLiteral("emitido para outro nome, não para 127.0.0.1")},
    {"unknown authority", std::nullopt, true, [](CheckContext& c, StoreDb&, ErpFixture&) { c.panel.caFile.clear(); },
     "Painel", false,
     QStringLiteral("autoridade desconhecida deste computador: se o painel usa uma autoridade própria, "
                    "indique o arquivo PEM dela na chave certificado_ca")},
    {"another authority in certificado_ca", certificateFor({"127.0.0.1"}), false, none, "Painel", false,
     QStringLiteral("não contém")},
    {"expired certificate, right clock", expiredCertificate(), true, none, "Painel", false,
     QStringLiteral("o certificado do painel venceu")},
    // The common case of a certificate that looks not yet valid: this computer's clock is behind (two
    // days less half a minute, so the whole minutes hold while the check runs).
    {"certificate not yet valid, clock behind", futureCertificate(), true,
     [](CheckContext& c, StoreDb&, ErpFixture&) {
         c.clock = std::make_shared<fakes::FakeClock>(QDateTime::currentDateTime().addSecs(-2 * 86400 + 30));
     },
     "Painel", false,
     QStringLiteral("o certificado do painel parece ainda não válido porque o relógio deste computador está 2880 "
                    "minuto(s) atrasado em relação ao painel: acerte a data")},
    {"plain http", plainHttp(), false, none, "Painel", true, QStringLiteral("NÃO é criptografada")},
    {"clock ten minutes ahead", std::nullopt, true,
     [](CheckContext& c, StoreDb&, ErpFixture&) {
         c.clock = std::make_shared<fakes::FakeClock>(QDateTime::currentDateTime().addSecs(600));
     },
     QStringLiteral("Relógio"), false, QStringLiteral("10 minuto(s) adiantado")},
    {"store table missing", std::nullopt, true,
     [](CheckContext&, StoreDb& s, ErpFixture&) { s.exec("DROP TABLE produto_estoque"); }, "Loja", false,
     QStringLiteral("a tabela produto_estoque não existe")},
    {"store password refused", std::nullopt, true,
     [](CheckContext&, StoreDb& s, ErpFixture& e) {
         e.exec("UPDATE config SET catalogo_senha = '" + CryptText("C", "x" + s.password()) + "'");
     },
     "Loja", false, QStringLiteral("usuário ou senha da loja recusados")},
    {"store link off", std::nullopt, true,
     [](CheckContext& c, StoreDb& s, ErpFixture&) {
         c.storeOn = false;
         s.exec("DROP TABLE produto_estoque");
     },
     "Loja", true, QStringLiteral("desativada")},
    // The database opened: the store is still checked with the credentials it keeps.
    {"company without CNPJ", std::nullopt, true,
     [](CheckContext&, StoreDb&, ErpFixture& e) { e.exec("UPDATE empresa SET cnpj = ''"); }, "ERP", false,
     QStringLiteral("sem CNPJ")},
    {"ERP password refused", std::nullopt, true,
     [](CheckContext& c, StoreDb&, ErpFixture&) { c.banco.pass = "errada"; }, "ERP", false,
     QStringLiteral("USER e PASS do Banco.ini")},
    {"ERP database path wrong", std::nullopt, true,
     [](CheckContext& c, StoreDb&, ErpFixture&) { c.banco.path += ".nao-existe"; }, "ERP", false,
     QStringLiteral("confira Path no Banco.ini")},
};

TEST_F(ConnectionCheck, EachBrokenPartFailsItsOwnLineWithTheReason) {
    for (const Case& k : kCases) {
        SCOPED_TRACE(k.name);
        if (!store) SetUp();
        CheckContext c = context();
        std::unique_ptr<PanelServer> own;
        if (k.ownPanel) {
            own = std::make_unique<PanelServer>(*k.ownPanel);
            own->start();
            c.summaryUrl = QString::fromStdString(own->url("/app.php"));
            c.panel.endpointBase = QString::fromStdString(own->url("/painel"));
            if (k.trustOwnPanel)
                c.panel.caFile = writeFile(dir, "own-ca.pem", QByteArray::fromStdString(own->certificatePem()));
        }
        k.change(c, *store, *erp_);
        const CheckReport r = RunCheck(c);
        const QString all = r.text().join('\n');
        const diagnostics::CheckLine* line = lineOf(r, k.component);
        ASSERT_TRUE(line) << all.toStdString();
        EXPECT_EQ(line->ok, k.ok) << all.toStdString();
        EXPECT_TRUE(line->line().startsWith(k.component + (k.ok ? " OK: " : " FALHA: "))) << all.toStdString();
        EXPECT_TRUE(line->text.contains(k.reason)) << all.toStdString();
        // Only the broken part fails (a panel that does not answer leaves the clock unchecked too).
        for (const auto& l : r.lines) {
            if (&l == line || (k.component == "Painel" && !k.ok && l.component == QStringLiteral("Relógio"))) continue;
            const bool storeBehindErp = k.component == "ERP" && l.component == "Loja";
            EXPECT_TRUE(l.ok || storeBehindErp) << l.line().toStdString();
            if (storeBehindErp && l.text.contains(QStringLiteral("não verificada"))) {
                EXPECT_FALSE(line->text.contains("CNPJ")) << "the ERP connected: the store is checked all the same";
            }
        }
        EXPECT_EQ(r.exitCode(), k.ok ? 0 : 1);
        for (const QString& secret :
             {store->password(), "x" + store->password(), erp_->password(), kProxyPasswords[0], kProxyPasswords[1]})
            EXPECT_FALSE(all.contains(secret)) << all.toStdString();
        expectNothingPosted(*panel);
        if (own) expectNothingPosted(*own);
        store.reset();
    }
}

// The panel is probed the way the uploads go: without the proxy key the environment's proxy is
// neither used nor blamed; with proxy=sistema it is used, and named with its password masked.
TEST_F(ConnectionCheck, TheEnvironmentsProxyIsUsedAndNamedOnlyWithSistema) {
    const int refused = FreeLoopbackPort();
    const QString proxy = QStringLiteral("http://tec:%1@127.0.0.1:%2").arg(kProxyPasswords[0]).arg(refused);
    std::list<ScopedEnv> env;
    for (const char* name : {"HTTPS_PROXY", "http_proxy", "all_proxy", "ALL_PROXY", "no_proxy", "NO_PROXY"})
        env.emplace_back(name, std::nullopt);
    env.emplace_back("https_proxy", proxy.toUtf8());
    const struct {
        QString setting;
        bool ok;
        QString reason;
    } cases[] = {
        {QString(), true, QStringLiteral("127.0.0.1:%1 responde, certificado válido").arg(panel->port())},
        {QStringLiteral("sistema"), false,
         QStringLiteral("sem conexão com o proxy ou com 127.0.0.1:%1 (proxy do ambiente "
                        "https_proxy=http://tec:***@127.0.0.1:%2): confira a variável https_proxy do ambiente, "
                        "escolhida pela chave proxy=sistema do app.ini e se o painel está no ar")
             .arg(panel->port())
             .arg(refused)},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.setting.toStdString());
        CheckContext c = context();
        c.panel.proxy = k.setting;
        const CheckReport r = RunCheck(c);
        const QString all = r.text().join('\n');
        const diagnostics::CheckLine* line = lineOf(r, "Painel");
        ASSERT_TRUE(line) << all.toStdString();
        EXPECT_EQ(line->ok, k.ok) << all.toStdString();
        EXPECT_TRUE(line->text.contains(k.reason)) << all.toStdString();
        EXPECT_EQ(all.contains("proxy"), !k.ok) << all.toStdString();
        EXPECT_FALSE(all.contains(kProxyPasswords[0])) << all.toStdString();
    }
    expectNothingPosted(*panel);
}

TEST(ConnectionCheckErpDown, AStoppedErpServerFailsTheErpLineAndLeavesTheStoreUnchecked) {
    PrivateFirebird fb;
    auto erp = ErpFixture::create(fb.server(), QStringLiteral("checkdown"));
    erp->insert("empresa", {{"codigo", 1}, {"cnpj", kCheckCnpj}, {"fantasia", "Loja"}, {"razao", "Loja Ltda"}});
    CheckContext c;
    c.banco = bancoOf(*erp);
    c.storeOn = true;
    c.summaryUrl = QStringLiteral("https://127.0.0.1:%1/app.php").arg(FreeLoopbackPort());
    c.erpConnectMs = 3000;
    c.panelLimits = {3000, 0, 6000};
    {
        const CheckReport up = RunCheck(c);
        ASSERT_TRUE(lineOf(up, "ERP")->ok) << up.text().join('\n').toStdString();
    }
    fb.stop();
    const CheckReport r = RunCheck(c);
    const QString all = r.text().join('\n');
    EXPECT_EQ(r.exitCode(), 1);
    EXPECT_TRUE(lineOf(r, "ERP")->line().startsWith(
        QStringLiteral("ERP FALHA: o servidor do ERP 127.0.0.1 recusou a conexão na porta %1").arg(fb.port())))
        << all.toStdString();
    EXPECT_TRUE(lineOf(r, "Loja")->text.contains(QStringLiteral("não verificada"))) << all.toStdString();
    erp->keep();  // its server is gone: nothing to drop it on
}

// The reasons a test cannot provoke on a real connection (this computer's clock is right).
TEST(CertificateReason, NamesTheClockWhenItIsWhatMakesTheCertificateLookOutOfDate) {
    const struct {
        long verify;
        std::optional<qint64> skew;
        QString reason;
    } cases[] = {
        {X509_V_ERR_CERT_HAS_EXPIRED, -3 * 86400,
         QStringLiteral("parece vencido porque o relógio deste computador está 4320 minuto(s) adiantado")},
        {X509_V_ERR_CERT_NOT_YET_VALID, 2 * 3600,
         QStringLiteral("parece ainda não válido porque o relógio deste computador está 120 minuto(s) atrasado")},
        {X509_V_ERR_CERT_HAS_EXPIRED, 20, QStringLiteral("o certificado do painel venceu")},
        {X509_V_ERR_CERT_HAS_EXPIRED, std::nullopt, QStringLiteral("o certificado do painel venceu")},
    };
    for (const auto& k : cases) {
        const QString r = diagnostics::CertificateReason(k.verify, "painel.exemplo.com.br", {}, k.skew);
        EXPECT_TRUE(r.contains(k.reason)) << r.toStdString();
    }
}

TEST(HttpDate, ReadsTheHeaderAsUtc) {
    EXPECT_EQ(diagnostics::ParseHttpDate("Sun, 06 Nov 1994 08:49:37 GMT"),
              QDateTime(QDate(1994, 11, 6), QTime(8, 49, 37), Qt::UTC));
    EXPECT_FALSE(diagnostics::ParseHttpDate("ontem").isValid());
}

}  // namespace
