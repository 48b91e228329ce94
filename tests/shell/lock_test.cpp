// The settings lock.
#include "FormHarness.h"

#include <gtest/gtest.h>

#include <functional>

using namespace velorix;
using namespace velorix::shell;
using velorix::testing::FormHarness;

namespace {

// Every control the code governs: whether it is in its unlocked state.
std::vector<std::pair<const char*, std::function<bool(const TForm1&)>>> governed() {
    return {
        {"cxButton_enviar_empresa", [](const TForm1& f) { return f.cxButton_enviar_empresa.Enabled; }},
        {"edt_api2", [](const TForm1& f) { return f.edt_api2.Visible; }},
        {"Label4", [](const TForm1& f) { return f.Label4.Visible; }},
        {"edt_api", [](const TForm1& f) { return f.edt_api.Visible; }},
        {"lb_api", [](const TForm1& f) { return f.lb_api.Visible; }},
        {"chkSincNFe", [](const TForm1& f) { return f.chkSincNFe.Enabled; }},
        {"chk_notificacao", [](const TForm1& f) { return f.chk_notificacao.Enabled; }},
        {"chkSincVendas", [](const TForm1& f) { return f.chkSincVendas.Enabled; }},
        {"chkIniciarWindows", [](const TForm1& f) { return f.chkIniciarWindows.Enabled; }},
        {"editMinutos", [](const TForm1& f) { return f.editMinutos.Enabled; }},
        {"chkVendasApp", [](const TForm1& f) { return f.chkVendasApp.Enabled; }},
        {"chkPagareReceber", [](const TForm1& f) { return f.chkPagareReceber.Enabled; }},
        {"chkEstoqueUn", [](const TForm1& f) { return f.chkEstoqueUn.Enabled; }},
        {"chkEstoqueGeral", [](const TForm1& f) { return f.chkEstoqueGeral.Enabled; }},
        {"chkQualidade", [](const TForm1& f) { return f.chkQualidade.Enabled; }},
        {"edtEmpresa", [](const TForm1& f) { return f.edtEmpresa.Enabled; }},
        {"chkCatalogo", [](const TForm1& f) { return f.chkCatalogo.Enabled; }},
    };
}

TEST(SettingsLock, OnlyTheExactCodeUnlocksAndContentsAreKept) {
    FormHarness t;
    TForm1& f = t.make();
    f.edt_api.Text = "https://painel/app1.php";
    f.editMinutos.Text = "15";
    f.chkVendasApp.Checked = true;
    const auto controls = governed();
    for (const auto& [name, unlocked] : controls) EXPECT_FALSE(unlocked(f)) << "at start-up: " << name;

    const std::pair<QString, bool> typed[] = {{"7", false},     {"730", false}, {"7304", true},
                                              {"73041", false}, {"7304", true}, {"730", false},
                                              {"7304 ", false}, {"7304", true}, {"", false}};
    for (const auto& [text, open] : typed) {
        f.editSenha.Text = text;
        f.editSenhaChange();
        for (const auto& [name, unlocked] : controls) {
            EXPECT_EQ(unlocked(f), open) << '"' << text.toStdString() << "\" " << name;
        }
        // never governed
        EXPECT_TRUE(f.pnEmail.Enabled);
        EXPECT_TRUE(f.chkPeriodo.Enabled);
        EXPECT_TRUE(f.btn_ligar.Visible);
        EXPECT_FALSE(f.btnDesligar.Visible);
    }
    EXPECT_EQ(f.edt_api.Text, "https://painel/app1.php");
    EXPECT_EQ(f.editMinutos.Text, "15");
    EXPECT_TRUE(f.chkVendasApp.Checked);
}

}  // namespace
