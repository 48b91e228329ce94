// What a technician reads after the fact: the log file, the status file and `velorix --status`,
// against the real ERP server and the panel stand-in.
#include "ErpFixture.h"
#include "FormHarness.h"
#include "PanelSettings.h"
#include "shell/Status.h"
#include "tools/panel/PanelServer.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QFileInfo>
#include <gtest/gtest.h>

using namespace velorix;
using namespace velorix::base;
using namespace velorix::platform;
using namespace velorix::shell;
using velorix::panel::Answer;
using velorix::panel::PanelServer;
using velorix::testing::ErpFixture;

namespace {

const QString kCnpj = "12345678000199";

struct StatusRun {
    int exitCode = -1;
    QString out;
};

StatusRun runStatus(const QString& dir) {
    QProcess p;
    p.setProgram(VELORIX_EXE);
    p.setArguments({"--status", "--dir", dir});
    p.start();
    StatusRun r;
    if (!p.waitForFinished(60000)) return r;
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    return r;
}

QString lineOf(const QString& text, const QString& start) {
    for (const QString& l : text.split('\n')) {
        if (l.startsWith(start + " ")) return l;
    }
    return {};
}

QString readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

class StatusAfterCycles : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        erp = ErpFixture::create("status");
        erp->insert("empresa", {{"codigo", 1}, {"cnpj", kCnpj}, {"fantasia", "Loja"}, {"razao", "Loja Ltda"}});
        erp->insert("vendas_master", {{"codigo", 1},
                                      {"data_emissao", QDate(2026, 12, 9)},
                                      {"situacao", "F"},
                                      {"total", 10.0},
                                      {"flag_nfce", "N"}});
    }
    static void TearDownTestSuite() { erp.reset(); }

    void SetUp() override {
        ASSERT_TRUE(erp);
        velorix::testing::startOverErpAndPanel(h, panel, *erp, QDateTime(QDate(2026, 12, 10), QTime(14, 32, 5)));
        h.form->chkVendasApp.Checked = true;
        h.form->MaskInicio.Date = QDateTime(QDate(2026, 12, 1), QTime(0, 0));
        h.form->MaskFim.Date = QDateTime(QDate(2026, 12, 10), QTime(0, 0));
    }
    void TearDown() override {
        if (h.form) h.form->conexao().close();
    }

    static std::unique_ptr<ErpFixture> erp;
    velorix::testing::FormHarness h;
    PanelServer panel;
};

std::unique_ptr<ErpFixture> StatusAfterCycles::erp;

TEST_F(StatusAfterCycles, AFailedUploadStaysInTheLogFileAndTheStatusAfterTheActivityLogIsEmptied) {
    EXPECT_EQ(runStatus(h.dir.path()).exitCode, 2) << "nothing recorded yet";

    Answer refused;
    refused.status = 500;
    panel.setAnswer("/painel/" + kCnpj.toStdString() + "/api_vendas.php", refused);
    h.form->cxBtn_syncClick();

    // The window's log is emptied by the cycle, as always...
    EXPECT_TRUE(h.form->Memo_log.Text.isEmpty());
    // ...while the log file keeps the upload's line, dated.
    const QString logText = readAll(h.path("log/velorix.log"));
    EXPECT_TRUE(logText.contains(QRegularExpression(
        R"(^2026-12-10T14:32:05[+-]\d\d:\d\d \[log\] CANCELADO HTTP/1.1 500 Internal Server Error$)",
        QRegularExpression::MultilineOption)))
        << logText.toStdString();
    EXPECT_TRUE(
        logText.contains(QRegularExpression(R"(\[ciclo\] modo detalhado, [0-9.]+ s: resumo OK, .*vendas FALHA)")))
        << logText.toStdString();

    StatusRun s = runStatus(h.dir.path());
    EXPECT_EQ(s.exitCode, 1) << s.out.toStdString();
    EXPECT_EQ(lineOf(s.out, "vendas"),
              "vendas         FALHA  desde 10/12/2026 14:32  HTTP/1.1 500 Internal Server Error");
    EXPECT_EQ(lineOf(s.out, "vendas_fiscal"), "vendas_fiscal  OK     10/12/2026 14:32  0 registros");
    EXPECT_EQ(lineOf(s.out, "abertura_caixa"), "abertura_caixa OK     10/12/2026 14:32  0 registros");
    EXPECT_EQ(lineOf(s.out, "pagar"), "pagar          -      nunca executado");
    EXPECT_TRUE(s.out.contains("Log: " + h.path("log/velorix.log"))) << s.out.toStdString();
    // The window's Status tab and the tray say the same.
    EXPECT_EQ(h.form->StatusLines.join('\n') + '\n', s.out);
    EXPECT_EQ(h.fakes.tray->toolTip, QStringLiteral("Velorix - Sincronizador\n1 envio falhou (14:32)"));
    EXPECT_EQ(h.fakes.tray->status, TrayStatus::Warning);

    // A clean cycle an hour later: all well again, and the failure is still told apart.
    panel.clearAnswers();
    h.fakes.clock->advance(3600);
    h.form->cxBtn_syncClick();
    s = runStatus(h.dir.path());
    EXPECT_EQ(s.exitCode, 0) << s.out.toStdString();
    EXPECT_EQ(lineOf(s.out, "vendas"), "vendas         OK     10/12/2026 15:32  1 registros");
    EXPECT_EQ(h.fakes.tray->toolTip, QStringLiteral("Velorix - Sincronizador\nSincronizado às 15:32"));
    EXPECT_EQ(h.fakes.tray->status, TrayStatus::Ok);
    const RoutineStatus* vendas = h.form->syncStatus.routine("vendas");
    ASSERT_TRUE(vendas);
    EXPECT_EQ(vendas->lastFailure, "HTTP/1.1 500 Internal Server Error");
    EXPECT_EQ(vendas->lastFailureAt.time(), QTime(14, 32, 5));
}

// The first character of `text` that would act on a terminal (a control character other than a
// line break or tab, DEL, a C1 control, a Unicode line or paragraph separator), or -1.
qsizetype rawControlAt(const QString& text) {
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c == u'\n' || c == u'\t') continue;
        if (c < 0x20 || c == 0x7f || (c >= 0x80 && c <= 0x9f) || c == 0x2028 || c == 0x2029) return i;
    }
    return -1;
}

// A panel answering with terminal escapes, NEL, U+2028 and bare line breaks: the log file, the
// program's output and --status show them as visible escapes; an answer of millions of lines costs
// one short line.
TEST_F(StatusAfterCycles, APanelsAnswerLeavesNoRawControlCharacterAndAHugeOneOneShortLine) {
    const std::string hostile = "0\x1b]0;pwned\x07\x1b[2J\nvendas         OK\xc2\x85linha\xe2\x80\xa8" "fim\x7f\r";
    Answer a;
    a.body = hostile;
    // The detail upload's answer reaches the log and the output; the refused summary's, the status.
    velorix::testing::writePanelSettings(h, panel, "VendasAPP=1\r\n");
    panel.setAnswer("/painel/" + kCnpj.toStdString() + "/api_vendas.php", a);
    h.form->cxBtn_syncClick();

    QTemporaryDir runtime;
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_RUNTIME_DIR", runtime.path());
    p.setProcessEnvironment(env);
    p.start(VELORIX_EXE, {"--sync-once", "--dir", h.dir.path()});
    ASSERT_TRUE(p.waitForFinished(60000));
    const QString out = QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError());
    ASSERT_TRUE(out.contains("\\x1b]0;pwned")) << out.toStdString();

    panel.setAnswer("/app.php", a);
    h.form->cxBtn_syncClick();
    const QString logText = readAll(h.path("log/velorix.log"));
    const StatusRun s = runStatus(h.dir.path());
    ASSERT_TRUE(logText.contains("\\x1b]0;pwned\\x07")) << logText.toStdString();
    ASSERT_TRUE(s.out.contains("\\x1b]0;pwned")) << s.out.toStdString();
    for (const auto& [name, text] : {std::pair{"log", logText}, {"output", out}, {"--status", s.out}}) {
        const qsizetype at = rawControlAt(text);
        EXPECT_EQ(at, -1) << name << ": " << text.mid(std::max<qsizetype>(0, at - 40), 80).toStdString();
    }

    // Seven million line breaks: one line, cut, with the answer's size.
    Answer huge;
    huge.body = std::string(7'000'000, '\n');
    panel.clearAnswers();
    panel.setAnswer("/painel/" + kCnpj.toStdString() + "/api_vendas.php", huge);
    const qint64 before = QFileInfo(h.path("log/velorix.log")).size();
    h.form->cxBtn_syncClick();
    const QString added = readAll(h.path("log/velorix.log")).toUtf8().mid(before);
    EXPECT_LT(added.size(), 4000) << added.left(400).toStdString();
    EXPECT_TRUE(added.contains("(resposta de 7000000 caracteres, cortada)")) << added.toStdString();
    EXPECT_TRUE(QFileInfo::exists(h.path("log/velorix.log")));
    EXPECT_FALSE(QFileInfo::exists(h.path("log/velorix.1.log"))) << "the huge answer rotated the log";
}

TEST_F(StatusAfterCycles, ARefusedSummaryMeansNothingReachedThePanel) {
    Answer no;
    no.body = "0";
    panel.setAnswer("/app.php", no);
    h.form->cxBtn_syncClick();
    const StatusRun s = runStatus(h.dir.path());
    EXPECT_EQ(s.exitCode, 1);
    EXPECT_EQ(
        lineOf(s.out, "resumo"),
        QStringLiteral("resumo         FALHA  desde 10/12/2026 14:32  o painel recusou o envio (resposta: \"0\")"));
    EXPECT_EQ(h.fakes.tray->status, TrayStatus::Error);
    // The status survives the program: a new run reads it back.
    h.form.reset();
    h.make();
    EXPECT_EQ(StatusExitCode(h.form->syncStatus), 1);
    EXPECT_EQ(h.form->StatusLines, s.out.trimmed().split('\n'));
}

}  // namespace
