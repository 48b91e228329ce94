// The sync period catches up after a month's end: records made after the last complete detail
// cycle of a month still reach the panel once the period has moved on to the new month.
#include "ErpFixture.h"
#include "FormHarness.h"
#include "PanelSettings.h"
#include "base/SyncStatus.h"
#include "shell/SyncPeriod.h"
#include "tools/panel/PanelServer.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <chrono>

using namespace velorix;
using velorix::panel::Answer;
using velorix::panel::PanelServer;
using velorix::testing::ErpFixture;
using velorix::testing::FormHarness;

namespace {

QDateTime at(int y, int mo, int d, int h = 0, int mi = 0) { return QDateTime(QDate(y, mo, d), QTime(h, mi)); }

TEST(SyncPeriodStart, MonthStartOrTheDayOfTheLastCompleteCycleAtMostAYearBack) {
    const QDate dec1(2026, 12, 1);
    const struct {
        const char* name;
        QDateTime last;
        QDate today;
        PeriodStart expected;
    } cases[] = {
        {"nothing recorded", {}, QDate(2026, 12, 12), {dec1, {}, false}},
        {"complete this month", at(2026, 12, 1, 7), QDate(2026, 12, 12), {dec1, {}, false}},
        {"month's last evening", at(2026, 11, 30, 21, 50), dec1, {QDate(2026, 11, 30), QDate(2026, 11, 30), false}},
        {"across the year", at(2026, 12, 31, 21), QDate(2027, 1, 2), {QDate(2026, 12, 31), QDate(2026, 12, 31), false}},
        {"a clock set back", at(2027, 3, 1, 10), QDate(2026, 12, 12), {dec1, {}, false}},
        {"just within the limit", at(2025, 12, 11, 9), QDate(2026, 12, 12),
         {QDate(2025, 12, 11), QDate(2025, 12, 11), false}},
        {"beyond the limit", at(2025, 12, 10, 9), QDate(2026, 12, 12), {QDate(2025, 12, 11), QDate(2025, 12, 10), true}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const PeriodStart got = SyncPeriodStart(c.last, c.today);
        EXPECT_EQ(got.start, c.expected.start);
        EXPECT_EQ(got.lastComplete, c.expected.lastComplete);
        EXPECT_EQ(got.capped, c.expected.capped);
    }
}

// The codes of the sales in the last list posted to api_vendas.php; empty when none was posted.
QStringList salesSent(const PanelServer& panel) {
    QStringList codes;
    for (const auto& r : panel.requests()) {
        if (!QString::fromStdString(r.path).endsWith("/api_vendas.php")) continue;
        codes.clear();
        const QJsonArray list = QJsonDocument::fromJson(QByteArray::fromStdString(r.body))["vendas"].toArray();
        for (const QJsonValue& v : list) codes << v["codigo"].toString();
    }
    return codes;
}

const QString kCnpj = "12345678000199";

void addSale(ErpFixture& erp, int codigo, const QDate& day, const QTime& hora) {
    erp.insert("vendas_master", {{"codigo", codigo},
                                 {"data_emissao", day},
                                 {"hora", hora},
                                 {"situacao", "F"},
                                 {"total", 10.0},
                                 {"flag_nfce", "N"}});
}

class CatchUp : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        erp = ErpFixture::create("catchup");
        erp->insert("empresa", {{"codigo", 1}, {"cnpj", kCnpj}, {"fantasia", "Bar"}, {"razao", "Bar Ltda"}});
        addSale(*erp, 101, QDate(2026, 11, 26), QTime(12, 0));
        addSale(*erp, 102, QDate(2026, 11, 27), QTime(10, 30));
        addSale(*erp, 103, QDate(2026, 11, 29), QTime(19, 0));
    }
    static void TearDownTestSuite() { erp.reset(); }

    void TearDown() override {
        if (h.form) h.form->conexao().close();
        // The late sales each test adds.
        erp->exec("DELETE FROM vendas_master WHERE codigo > 103");
    }

    // Start-up at `now` with "Vendas APP" ticked; every activity-log line is kept in `shown`.
    TForm1& start(const QDateTime& now) {
        if (!panel.isRunning()) panel.start();
        velorix::testing::writePanelSettings(h, panel, "VendasAPP=1\r\n");
        h.write("Banco.ini", erp->bancoIni().toUtf8());
        h.fakes.clock->set(now);
        shown.clear();
        h.build();
        QObject::connect(h.form.get(), &TForm1::logLine, [this](const QString& line) { shown << line; });
        h.form->FormCreate();
        // The test ticks by hand; the real timer must not fire inside a tick's event processing.
        h.form->Timer1.setInterval(24 * 3600 * 1000);
        return *h.form;
    }

    // The scheduler's tick reaching zero at `now`.
    void tick(const QDateTime& now) {
        h.fakes.clock->set(now);
        h.form->FTimeRemaining = 1;
        h.form->Timer1Timer();
        h.form->Timer1.stop();
    }

    static std::unique_ptr<ErpFixture> erp;
    FormHarness h;
    PanelServer panel;
    QStringList shown;
};

std::unique_ptr<ErpFixture> CatchUp::erp;

TEST_F(CatchUp, TheMonthsLastEveningIsSentOnTheFirstAndThePeriodThenStartsOnTheFirst) {
    TForm1& f = start(at(2026, 11, 30, 21, 45));
    tick(at(2026, 11, 30, 21, 50));  // the day's last cycle: everything sent
    ASSERT_EQ(f.syncStatus.lastCompleteDetailCycle, at(2026, 11, 30, 21, 50));
    addSale(*erp, 104, QDate(2026, 11, 30), QTime(22, 30));
    tick(at(2026, 11, 30, 23, 55));
    EXPECT_EQ(f.MaskInicio.Date, at(2026, 11, 1));
    tick(at(2026, 12, 1, 0, 5));
    // The window shows the start the next cycle uses.
    EXPECT_EQ(f.MaskInicio.Date, at(2026, 11, 30));

    panel.clear();
    shown.clear();
    tick(at(2026, 12, 1, 7, 0));
    EXPECT_EQ(f.DataInicio, at(2026, 11, 30));
    EXPECT_EQ(salesSent(panel), QStringList{"104"});
    EXPECT_EQ(shown.filter("Recuperando"), QStringList{"Recuperando envios desde 30/11/2026"});
    EXPECT_TRUE(QString::fromUtf8(h.read("log/velorix.log")).contains("[log] Recuperando envios desde 30/11/2026"));

    // Caught up: the period is the month's again.
    EXPECT_EQ(f.MaskInicio.Date, at(2026, 12, 1));
    shown.clear();
    tick(at(2026, 12, 1, 7, 10));
    EXPECT_EQ(f.DataInicio, at(2026, 12, 1));
    EXPECT_TRUE(shown.filter("Recuperando").isEmpty());
}

TEST_F(CatchUp, AMonthsEndOfflineIsSentFromTheLastCompleteCycleAndAFailedCycleKeepsTheStart) {
    TForm1& f = start(at(2026, 11, 27, 9, 0));
    tick(at(2026, 11, 27, 10, 0));
    ASSERT_EQ(f.syncStatus.lastCompleteDetailCycle, at(2026, 11, 27, 10, 0));

    // The 1st: the panel fails the sales list.
    Answer refused;
    refused.status = 500;
    panel.setAnswer("/painel/" + kCnpj.toStdString() + "/api_vendas.php", refused);
    tick(at(2026, 12, 1, 6, 55));
    tick(at(2026, 12, 1, 8, 0));
    EXPECT_EQ(f.DataInicio, at(2026, 11, 27));
    EXPECT_EQ(f.syncStatus.lastCompleteDetailCycle, at(2026, 11, 27, 10, 0));
    EXPECT_EQ(f.MaskInicio.Date, at(2026, 11, 27));
    panel.clearAnswers();

    // The PC stays off until the 3rd; the next run reads the status file.
    h.form->conexao().close();
    h.form.reset();
    panel.clear();
    TForm1& g = start(at(2026, 12, 3, 6, 58));
    EXPECT_EQ(g.MaskInicio.Date, at(2026, 11, 27));
    g.cxBtn_syncClick();
    QStringList sent = salesSent(panel);
    sent.sort();
    EXPECT_EQ(sent, (QStringList{"102", "103"}));
    EXPECT_EQ(shown.filter("Recuperando"), QStringList{"Recuperando envios desde 27/11/2026"});
    EXPECT_EQ(g.syncStatus.lastCompleteDetailCycle, at(2026, 12, 3, 6, 58));
    g.armSyncPeriod();
    EXPECT_EQ(g.MaskInicio.Date, at(2026, 12, 1));
}

TEST_F(CatchUp, DatesPickedByHandAreKeptAndOnlyAPeriodCoveringWhatIsOwedEndsTheCatchUp) {
    const struct {
        const char* name;
        QDateTime from, to;
        bool caughtUp;
    } cases[] = {
        {"only today", at(2026, 12, 2), at(2026, 12, 2), false},
        {"an old month", at(2026, 10, 1), at(2026, 10, 31), false},
        {"from before the last complete cycle through today", at(2026, 11, 1), at(2026, 12, 2, 9, 0), true},
    };
    TForm1& f = start(at(2026, 12, 2, 9, 0));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        f.syncStatus.lastCompleteDetailCycle = at(2026, 11, 27, 10, 0);
        f.armSyncPeriod();
        ASSERT_EQ(f.MaskInicio.Date, at(2026, 11, 27));
        f.MaskInicio.Date = c.from;
        f.MaskFim.Date = c.to;
        shown.clear();
        f.cxBtn_syncClick();
        EXPECT_EQ(f.DataInicio, QDateTime(c.from.date(), QTime(0, 0)));
        EXPECT_EQ(f.DataFim, QDateTime(c.to.date(), QTime(0, 0)));
        EXPECT_TRUE(shown.filter("Recuperando").isEmpty());
        f.armSyncPeriod();
        EXPECT_EQ(f.MaskInicio.Date, c.caughtUp ? at(2026, 12, 1) : at(2026, 11, 27));
    }
}

TEST_F(CatchUp, AtMostAYearBackAndTheLogSaysToSendTheRestWithEnviarCompleto) {
    SyncStatus old;
    old.lastCompleteDetailCycle = at(2025, 11, 7, 15, 0);
    QDir().mkpath(h.path("log"));
    ASSERT_TRUE(old.save(h.path("log/status.json")));
    TForm1& f = start(at(2026, 12, 12, 8, 0));
    EXPECT_EQ(f.MaskInicio.Date, at(2025, 12, 11));
    f.cxBtn_syncClick();
    EXPECT_EQ(f.DataInicio, at(2025, 12, 11));
    const QStringList lines = shown.filter(QRegularExpression("Recuperando|Enviar Completo"));
    ASSERT_EQ(lines.size(), 2) << shown.join('\n').toStdString();
    EXPECT_EQ(lines[0], "Recuperando envios desde 11/12/2025");
    EXPECT_TRUE(lines[1].contains("07/11/2025") && lines[1].contains("\"Enviar Completo\""))
        << lines[1].toStdString();
    // The year that could be sent was: the next cycles do not send it again.
    f.armSyncPeriod();
    EXPECT_EQ(f.MaskInicio.Date, at(2026, 12, 1));
}

// ---- the built program, two one-shot runs under a faked system clock

struct ProgramRun {
    int exitCode = -1;
    QString out, err;
};

ProgramRun syncOnceAt(const QString& when, const QString& dir) {
    QTemporaryDir runtime;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_RUNTIME_DIR", runtime.path());
    env.insert("XDG_CONFIG_HOME", runtime.path());
    env.insert("LC_ALL", "pt_BR.UTF-8");
    // An AddressSanitizer build would refuse to start behind the preloaded clock library.
    env.insert("ASAN_OPTIONS", env.value("ASAN_OPTIONS") + ":verify_asan_link_order=0");
    QProcess p;
    p.setProcessEnvironment(env);
    p.start("faketime", {"-m", "--exclude-monotonic", "-f", "@" + when, VELORIX_EXE, "--sync-once", "--dir", dir});
    ProgramRun r;
    if (!p.waitForFinished(120000)) return r;
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

// The panel's certificate must be valid at the faked dates, whatever the real date is.
velorix::panel::PanelOptions panelValidAround(const QDateTime& from, const QDateTime& to) {
    using namespace std::chrono;
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    velorix::panel::PanelOptions o;
    o.certificate.validFrom = std::min(seconds(-3600), seconds(from.toSecsSinceEpoch() - now));
    o.certificate.validUntil = std::max(seconds(24 * 3600 * 365), seconds(to.toSecsSinceEpoch() - now));
    return o;
}

TEST_F(CatchUp, TwoRunsOfTheProgramAcrossTheMonthsEndSendTheLateSale) {
    PanelServer clockedPanel(panelValidAround(at(2026, 11, 29), at(2026, 12, 3)));
    clockedPanel.start();
    velorix::testing::writePanelSettings(h, clockedPanel, "VendasAPP=1\r\n");
    h.write("Banco.ini", erp->bancoIni().toUtf8());

    const ProgramRun first = syncOnceAt("2026-11-30 21:50:00", h.dir.path());
    ASSERT_EQ(first.exitCode, 0) << first.out.toStdString() << first.err.toStdString();
    QStringList sent = salesSent(clockedPanel);
    sent.sort();
    ASSERT_EQ(sent, (QStringList{"101", "102", "103"})) << first.out.toStdString();

    addSale(*erp, 105, QDate(2026, 11, 30), QTime(22, 30));
    clockedPanel.clear();
    const ProgramRun second = syncOnceAt("2026-12-01 07:00:00", h.dir.path());
    ASSERT_EQ(second.exitCode, 0) << second.out.toStdString() << second.err.toStdString();
    EXPECT_EQ(salesSent(clockedPanel), QStringList{"105"}) << second.out.toStdString();
    EXPECT_TRUE(second.out.contains("Recuperando envios desde 30/11/2026\n")) << second.out.toStdString();
}

}  // namespace
