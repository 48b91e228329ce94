// The request limits the program runs with when nothing overrides them: the values a freshly made
// window carries, and the values the HTTP library and the store's client library are given.
#include "ErpFixture.h"
#include "FormHarness.h"
#include "StoreDb.h"
#include "tools/panel/PanelServer.h"

#include <QDate>
#include <QDateTime>
#include <QTime>
#include <gtest/gtest.h>

#include <cstdarg>
#include <dlfcn.h>
#include <map>
#include <mutex>
#include <string>
#include <vector>

// The function, not the type-checking macro: this file stands in for it.
#define CURL_DISABLE_TYPECHECK
#include <curl/curl.h>
#include <mysql.h>

using namespace velorix;
using namespace velorix::net;
using namespace velorix::store;
using namespace velorix::shell;
using velorix::panel::PanelServer;
using velorix::testing::ErpFixture;
using velorix::testing::StoreDb;

namespace {

// What one request handed the HTTP library, from CURLOPT_URL on.
struct SetOptions {
    std::string url;
    long connectMs = -1, totalMs = -1, noProgress = -1;
};

std::mutex seenMutex;
std::vector<SetOptions> seen;
std::map<CURL*, size_t> current;  // handle -> its request in `seen`

void record(CURL* handle, CURLoption option, long value, const char* text) {
    std::lock_guard lock(seenMutex);
    if (option == CURLOPT_URL) {
        seen.push_back({text ? text : ""});
        current[handle] = seen.size() - 1;
        return;
    }
    const auto it = current.find(handle);
    if (it == current.end()) return;
    SetOptions& r = seen[it->second];
    if (option == CURLOPT_CONNECTTIMEOUT_MS) r.connectMs = value;
    if (option == CURLOPT_TIMEOUT_MS) r.totalMs = value;
    if (option == CURLOPT_NOPROGRESS) r.noProgress = value;
}

}  // namespace

// Every option the program sets passes here on its way to the library: the executable's own
// definition takes the place of the library's for the program's calls.
extern "C" CURLcode curl_easy_setopt(CURL* handle, CURLoption option, ...) {
    using Setopt = CURLcode (*)(CURL*, CURLoption, ...);
    static const Setopt real = reinterpret_cast<Setopt>(dlsym(RTLD_NEXT, "curl_easy_setopt"));
    if (!real) return CURLE_FAILED_INIT;
    va_list args;
    va_start(args, option);
    CURLcode rc;
    if (option < CURLOPTTYPE_OBJECTPOINT) {
        const long value = va_arg(args, long);
        record(handle, option, value, nullptr);
        rc = real(handle, option, value);
    } else if (option >= CURLOPTTYPE_OFF_T && option < CURLOPTTYPE_BLOB) {
        rc = real(handle, option, va_arg(args, curl_off_t));
    } else {
        // Texts, pointers and functions alike travel as one pointer-sized argument.
        void* value = va_arg(args, void*);
        if (option == CURLOPT_URL) record(handle, option, 0, static_cast<const char*>(value));
        rc = real(handle, option, value);
    }
    va_end(args);
    return rc;
}

namespace {

constexpr const char* kCnpj = "12345678000199";

TEST(Limits, TheDefaultsAreTheOnesTheProgramRunsWith) {
    auto erp = ErpFixture::create("limits");
    erp->insert("empresa", {{"codigo", 1},
                            {"cnpj", kCnpj},
                            {"fantasia", "Loja"},
                            {"razao", "Loja Ltda"},
                            {"responsavel_empresa", "Ana"},
                            {"email", "contato@loja.com.br"}});
    erp->insert("produto", {{"codigo", 10}, {"descricao", "Cafe"}});
    erp->insert("vendas_master", {{"codigo", 1},
                                  {"data_emissao", QDate(2025, 3, 10)},
                                  {"hora", QTime(9, 0)},
                                  {"situacao", "F"},
                                  {"total", 10.0},
                                  {"flag_nfce", "N"}});
    erp->insert(
        "vendas_detalhe",
        {{"fkvenda", 1}, {"id_produto", 10}, {"qtd", 1.0}, {"total", 10.0}, {"pr_custo", 5.0}, {"situacao", "F"}});
    auto store = StoreDb::create("limits");

    PanelServer panel{[] {
        velorix::panel::PanelOptions o;
        o.https = false;
        return o;
    }()};
    panel.start();
    const QByteArray base = QByteArray::fromStdString(panel.baseUrl());

    // The window as the program makes it: no limit set from outside.
    velorix::testing::FormHarness h;
    h.write("Banco.ini", erp->bancoIni().toUtf8());
    h.write("app.ini", "[config]\r\nemail=loja@x.com\r\napi=" + base + "/app.php\r\napi2=" + base +
                           "/app2.php\r\nnovoenvio=" + base + "/painel\r\nVendasAPP=1\r\nQualidade=1\r\n");
    h.fakes.clock->set(QDateTime(QDate(2025, 3, 14), QTime(10, 20, 30)));
    FormOptions options;
    options.dir = h.dir.path();
    options.executablePath = "/nonexistent/velorix";
    h.form = std::make_unique<TForm1>(h.fakes.platform(), options);
    TForm1& f = *h.form;
    f.FormCreate();
    ASSERT_TRUE(f.conexao().connected()) << f.Memo_log.Text.toStdString();

    // Milliseconds; 0: no limit of that kind.
    const struct {
        const char* what;
        net::Limits actual;
        long connect, idle, total;
    } limits[] = {
        {"summary upload and sign-up", f.panelSettings().summary, 15000, 0, 120000},
        {"detail uploads", f.panelSettings().detail, 30000, 300000, 1800000},
        {"best-seller list", f.panelSettings().bestSeller, 10000, 30000, 120000},
    };
    for (const auto& l : limits) {
        SCOPED_TRACE(l.what);
        EXPECT_EQ(l.actual.connectMs, l.connect);
        EXPECT_EQ(l.actual.idleMs, l.idle);
        EXPECT_EQ(l.actual.totalMs, l.total);
    }
    EXPECT_EQ(f.ConexaoCATALOGO.connectTimeoutSecs, 15u);
    EXPECT_EQ(f.ConexaoCATALOGO.ioTimeoutSecs, 120u);

    // What the HTTP library is given by a cycle and a sign-up.
    {
        std::lock_guard lock(seenMutex);
        seen.clear();
    }
    f.MaskInicio.Date = QDateTime(QDate(2025, 3, 1), QTime(0, 0));
    f.MaskFim.Date = QDateTime(QDate(2025, 3, 14), QTime(0, 0));
    f.cxBtn_syncClick();
    f.cxButton_enviar_empresaClick();
    const std::string detail = panel.baseUrl() + "/painel/" + kCnpj + "/";
    const struct {
        std::string url;
        long connectMs, totalMs;
    } requests[] = {
        {panel.url("/app.php"), 15000, 120000},
        {detail + "api_produto_mais.php", 10000, 120000},
        {detail + "api_abertura_caixa.php", 30000, 1800000},
        {detail + "api_vendas.php", 30000, 1800000},
        {panel.url("/app2.php"), 15000, 120000},
    };
    std::lock_guard lock(seenMutex);
    ASSERT_EQ(seen.size(), std::size(requests)) << f.Memo_log.Text.toStdString();
    for (size_t i = 0; i < seen.size(); ++i) {
        SCOPED_TRACE(requests[i].url);
        EXPECT_EQ(seen[i].url, requests[i].url);
        EXPECT_EQ(seen[i].connectMs, requests[i].connectMs);
        EXPECT_EQ(seen[i].totalMs, requests[i].totalMs);
        // Every request has the progress callback: it carries the cancel of a program closing in the
        // middle of it. Which requests also watch for idleness is in the limits above.
        EXPECT_EQ(seen[i].noProgress, 0);
    }

    // What the store's client library is given on the connection the program opens.
    f.ConexaoCATALOGO.setParam(StoreParam::Server, store->host() + ":" + QString::number(store->port()));
    f.ConexaoCATALOGO.setParam(StoreParam::User_Name, store->user());
    f.ConexaoCATALOGO.setParam(StoreParam::Password, store->password());
    f.ConexaoCATALOGO.setParam(StoreParam::Database, store->database());
    f.ConexaoCATALOGO.open();
    const struct {
        const char* what;
        mysql_option option;
        unsigned seconds;
    } storeLimits[] = {{"connect", MYSQL_OPT_CONNECT_TIMEOUT, 15},
                       {"read", MYSQL_OPT_READ_TIMEOUT, 120},
                       {"write", MYSQL_OPT_WRITE_TIMEOUT, 120}};
    for (const auto& l : storeLimits) {
        unsigned value = 0;
        ASSERT_EQ(mysql_get_optionv(f.ConexaoCATALOGO.handle(), l.option, &value), 0) << l.what;
        EXPECT_EQ(value, l.seconds) << l.what;
    }
    f.ConexaoCATALOGO.close();
    f.conexao().close();
}

}  // namespace
