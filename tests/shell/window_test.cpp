// The widget view mirrors the window model and forwards the user's input to it.
#include "FormHarness.h"

#include "shell/gui/MainWindow.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

using namespace velorix;
using namespace velorix::shell;
using velorix::testing::FormHarness;

namespace {

template <typename W>
W* child(QWidget& window, const char* name) {
    W* w = window.findChild<W*>(name);
    if (!w) ADD_FAILURE() << "no widget " << name;
    return w;
}

TEST(MainWindowView, MirrorsTheModelAndForwardsInput) {
    FormHarness t;
    TForm1& f = t.make();
    MainWindow window(f);
    window.show();

    // model -> view
    auto* contagem = child<QLabel>(window, "lbcontagem");
    auto* vendas = child<QCheckBox>(window, "chkVendasApp");
    auto* log = child<QPlainTextEdit>(window, "Memo_log");
    ASSERT_TRUE(contagem && vendas && log);
    EXPECT_EQ(contagem->text(), "....");
    EXPECT_EQ(vendas->text(), "Vendas APP");
    EXPECT_FALSE(vendas->isEnabled());
    EXPECT_EQ(window.windowTitle(), "Sincronizador - Velorix");
    f.chkVendasApp.Checked = true;
    f.lbcontagem.Caption = QStringLiteral("Próxima  em: 00:59");
    f.clearLog();
    f.log("primeira linha");
    f.log("segunda linha");
    EXPECT_TRUE(vendas->isChecked());
    EXPECT_EQ(contagem->text(), QStringLiteral("Próxima  em: 00:59"));
    EXPECT_EQ(log->toPlainText(), "primeira linha\nsegunda linha\n");

    // typing the code unlocks, one more character locks again
    auto* senha = child<QLineEdit>(window, "editSenha");
    ASSERT_TRUE(senha);
    EXPECT_EQ(senha->echoMode(), QLineEdit::Password);
    QTest::keyClicks(senha, "7304");
    EXPECT_EQ(f.editSenha.Text, "7304");
    EXPECT_TRUE(f.chkVendasApp.Enabled);
    EXPECT_TRUE(vendas->isEnabled());
    QTest::keyClicks(senha, "1");
    EXPECT_FALSE(vendas->isEnabled());
    QTest::keyClick(senha, Qt::Key_Backspace);
    ASSERT_TRUE(vendas->isEnabled());

    // view -> model
    vendas->click();
    EXPECT_FALSE(f.chkVendasApp.Checked);
    auto* minutos = child<QLineEdit>(window, "editMinutos");
    ASSERT_TRUE(minutos);
    minutos->clear();
    QTest::keyClicks(minutos, "12x34");  // digits only, three at most
    EXPECT_EQ(f.editMinutos.Text, "123");

    // "DESLIGAR" covers "LIGAR" once shown
    auto* ligar = child<QPushButton>(window, "btn_ligar");
    auto* desligar = child<QPushButton>(window, "btnDesligar");
    ASSERT_TRUE(ligar && desligar);
    EXPECT_FALSE(ligar->isHidden());
    EXPECT_TRUE(desligar->isHidden());
    ligar->click();
    EXPECT_EQ(t.appIni("ligado"), "S");
    EXPECT_TRUE(ligar->isHidden());
    EXPECT_FALSE(desligar->isHidden());

    // the tray menu: four items around one separator, the caption after the model
    const QList<QAction*> items = window.pmMenu()->actions();
    ASSERT_EQ(items.size(), 5);
    EXPECT_EQ(items[0]->text(), QStringLiteral("Restaurar Aplicação"));
    EXPECT_TRUE(items[1]->isSeparator());
    EXPECT_EQ(items[2]->text(), QStringLiteral("Sair da Aplicação"));
    EXPECT_EQ(items[3]->text(), "");
    EXPECT_EQ(items[4]->text(), QStringLiteral("Força Fechamento"));
    items[0]->trigger();
    EXPECT_TRUE(f.Visible);
    EXPECT_EQ(items[2]->text(), "Minimizar para a bandeja");
}

// The sign-up reads the company row from the ERP, so the tab cannot look editable.
TEST(MainWindowView, TheCompanyBoxesTakeNoTyping) {
    FormHarness t;
    TForm1& f = t.make();
    f.DBEdit_razao.Text = QStringLiteral("Padaria São João Ltda");
    f.changed();
    MainWindow window(f);
    window.show();
    const std::pair<const char*, TEdit TForm1::*> boxes[] = {
        {"DBEdit_fantasia", &TForm1::DBEdit_fantasia}, {"DBEdit_razao", &TForm1::DBEdit_razao},
        {"DBEdit_cnpj", &TForm1::DBEdit_cnpj},         {"DBEdit_responsavel", &TForm1::DBEdit_responsavel},
        {"DBEdit_email", &TForm1::DBEdit_email},
    };
    for (const auto& [name, member] : boxes) {
        SCOPED_TRACE(name);
        auto* box = child<QLineEdit>(window, name);
        ASSERT_TRUE(box);
        const QString before = (f.*member).Text;
        QTest::keyClicks(box, "x");
        QTest::keyClick(box, Qt::Key_Backspace);
        EXPECT_TRUE(box->isReadOnly());
        EXPECT_EQ(box->text(), before);
        EXPECT_EQ((f.*member).Text, before);
    }
}

// No tray: the "–" button minimises the window, and a later copy's request brings it back.
TEST(MainWindowView, WithoutATrayTheWindowIsMinimisedAndComesBack) {
    FormHarness t;
    t.fakes.tray->isAvailable = false;
    TForm1& f = t.make();
    MainWindow window(f);
    window.applyWindowState();
    ASSERT_TRUE(window.isVisible());

    auto* fechar = child<QToolButton>(window, "btFechar");
    ASSERT_TRUE(fechar);
    fechar->click();
    EXPECT_TRUE(window.isVisible());
    EXPECT_TRUE(window.isMinimized());
    EXPECT_FALSE(f.terminationRequested());

    ASSERT_TRUE(t.fakes.instanceChannel->onShowRequest);
    t.fakes.instanceChannel->onShowRequest();
    EXPECT_TRUE(window.isVisible());
    EXPECT_FALSE(window.isMinimized());
}

// A panel refusing for days: the activity log keeps its newest 1,000 lines, the box appends each
// new line (the user's selection survives it), and the JSON tab is set again only when the
// document changed, even when its text does not read back the same (a no-break space).
TEST(MainWindowView, TheLogIsBoundedAndAppendedAndTheJsonTabKeepsItsSelection) {
    FormHarness t;
    TForm1& f = t.make();
    MainWindow window(f);
    window.show();
    auto* log = child<QPlainTextEdit>(window, "Memo_log");
    auto* json = child<QPlainTextEdit>(window, "Memo1");
    ASSERT_TRUE(log && json);

    f.clearLog();
    for (int i = 0; i < 1005; ++i) f.log(QStringLiteral("linha %1").arg(i));
    const QStringList lines = f.Memo_log.lines();
    ASSERT_EQ(lines.size(), 1000);
    EXPECT_EQ(lines.front(), "linha 5");
    EXPECT_EQ(lines.back(), "linha 1004");
    EXPECT_EQ(log->toPlainText(), lines.join('\n') + '\n');

    log->selectAll();
    f.log("mais uma");
    EXPECT_TRUE(log->textCursor().hasSelection());
    EXPECT_TRUE(log->toPlainText().endsWith("linha 1004\nmais uma\n"));

    f.Memo1.Text = QStringLiteral("{ \"a\":\u00A01 }");
    f.changed();
    json->selectAll();
    f.changed();  // a tick: nothing of the document changed
    EXPECT_TRUE(json->textCursor().hasSelection());
    f.Memo1.Text = QStringLiteral("{ \"a\": 2 }");
    f.changed();
    EXPECT_EQ(json->toPlainText(), QStringLiteral("{ \"a\": 2 }"));
}

}  // namespace
