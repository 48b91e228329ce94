// The sync period catches up after a month's end: records made after a list's last delivered
// upload of a month still reach the panel once the period has moved on to the new month, each list
// from its own last delivery.
#include "ErpFixture.h"
#include "FakedClockRun.h"
#include "FormHarness.h"
#include "PanelSettings.h"
#include "base/Formats.h"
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

using namespace velorix;
using namespace velorix::base;
using namespace velorix::shell;
using velorix::panel::Answer;
using velorix::panel::PanelServer;
using velorix::testing::ErpFixture;
using velorix::testing::FormHarness;
using velorix::testing::panelValidAround;
using velorix::testing::ProgramRun;

namespace {

QDateTime at(int y, int mo, int d, int h = 0, int mi = 0) { return QDateTime(QDate(y, mo, d), QTime(h, mi)); }

TEST(SyncPeriodStart, MonthStartOrTheDayOfTheLastDeliveryAtMostAYearBack) {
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
        {"just within the limit",
         at(2025, 12, 11, 9),
         QDate(2026, 12, 12),
         {QDate(2025, 12, 11), QDate(2025, 12, 11), false}},
        {"beyond the limit",
         at(2025, 12, 10, 9),
         QDate(2026, 12, 12),
         {QDate(2025, 12, 11), QDate(2025, 12, 10), true}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const PeriodStart got = SyncPeriodStart(c.last, c.today);
        EXPECT_EQ(got.start, c.expected.start);
        EXPECT_EQ(got.lastDelivered, c.expected.lastDelivered);
        EXPECT_EQ(got.capped, c.expected.capped);
    }
}

// The codes of the records in the last list posted to `endpoint` under `key`; empty when none was
// posted.
QStringList codesSent(const PanelServer& panel, const QString& endpoint, const QString& key) {
    QStringList codes;
    for (const auto& r : panel.requests()) {
        if (!QString::fromStdString(r.path).endsWith("/" + endpoint)) continue;
        codes.clear();
        const QJsonArray list = QJsonDocument::fromJson(QByteArray::fromStdString(r.body))[key].toArray();
        for (const QJsonValue& v : list) codes << v["codigo"].toString();
    }
    codes.sort();
    return codes;
}

QStringList salesSent(const PanelServer& panel) { return codesSent(panel, "api_vendas.php", "vendas"); }

const QString kCnpj = "12345678000199";

void addSale(ErpFixture& erp, int codigo, const QDate& day, const QTime& hora) {
    erp.insert("vendas_master", {{"codigo", codigo},
                                 {"data_emissao", day},
                                 {"hora", hora},
                                 {"situacao", "F"},
                                 {"total", 10.0},
                                 {"flag_nfce", "N"}});
}

// A form over an ERP database of the suite and the panel stand-in, driven by a faked clock.
class FormOverTime : public ::testing::Test {
protected:
    virtual ErpFixture& database() = 0;

    void TearDown() override {
        if (h.form) h.form->conexao().close();
    }

    // Start-up at `now` with "Vendas APP" ticked; every activity-log line is kept in `shown`.
    TForm1& start(const QDateTime& now) {
        if (!panel.isRunning()) panel.start();
        velorix::testing::writePanelSettings(h, panel, "VendasAPP=1\r\n");
        h.write("Banco.ini", database().bancoIni().toUtf8());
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

    FormHarness h;
    PanelServer panel;
    QStringList shown;
};

class CatchUp : public FormOverTime {
protected:
    static void SetUpTestSuite() {
        erp = ErpFixture::create("catchup");
        erp->insert("empresa", {{"codigo", 1}, {"cnpj", kCnpj}, {"fantasia", "Bar"}, {"razao", "Bar Ltda"}});
        addSale(*erp, 101, QDate(2026, 11, 26), QTime(12, 0));
        addSale(*erp, 102, QDate(2026, 11, 27), QTime(10, 30));
        addSale(*erp, 103, QDate(2026, 11, 29), QTime(19, 0));
    }
    static void TearDownTestSuite() { erp.reset(); }
    ErpFixture& database() override { return *erp; }

    void TearDown() override {
        FormOverTime::TearDown();
        // The late sales each test adds.
        erp->exec("DELETE FROM vendas_master WHERE codigo > 103");
    }

    static std::unique_ptr<ErpFixture> erp;
};

std::unique_ptr<ErpFixture> CatchUp::erp;

// The lists that "Vendas APP" sends with a period, in the order the cycle runs them.
const QStringList kSalesLists = {"lucro", "nfce", "forma", "vendas", "vendas_fiscal"};

QStringList catchUpLines(const QStringList& lists, const QString& since) {
    QStringList lines;
    for (const QString& list : lists) lines << QStringLiteral("Recuperando envios desde %1 (%2)").arg(since, list);
    return lines;
}

TEST_F(CatchUp, TheMonthsLastEveningIsSentOnTheFirstAndThePeriodThenStartsOnTheFirst) {
    TForm1& f = start(at(2026, 11, 30, 21, 45));
    tick(at(2026, 11, 30, 21, 50));  // the day's last cycle: everything sent
    for (const QString& list : kSalesLists) ASSERT_EQ(f.syncStatus.lastDelivered(list), at(2026, 11, 30, 21, 50));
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
    EXPECT_EQ(shown.filter("Recuperando"), catchUpLines(kSalesLists, "30/11/2026"));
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
    ASSERT_EQ(f.syncStatus.lastDelivered("vendas"), at(2026, 11, 27, 10, 0));

    // The 1st: the panel fails the sales list.
    Answer refused;
    refused.status = 500;
    panel.setAnswer("/painel/" + kCnpj.toStdString() + "/api_vendas.php", refused);
    tick(at(2026, 12, 1, 6, 55));
    tick(at(2026, 12, 1, 8, 0));
    EXPECT_EQ(f.DataInicio, at(2026, 11, 27));
    EXPECT_EQ(f.syncStatus.lastDelivered("vendas"), at(2026, 11, 27, 10, 0));
    // The lists that went through are back to the month; the window shows the failing one's start.
    EXPECT_EQ(f.syncStatus.lastDelivered("vendas_fiscal"), at(2026, 12, 1, 8, 0));
    EXPECT_EQ(f.MaskInicio.Date, at(2026, 11, 27));
    panel.clearAnswers();

    // The PC stays off until the 3rd; the next run reads the status file.
    h.form->conexao().close();
    h.form.reset();
    panel.clear();
    TForm1& g = start(at(2026, 12, 3, 6, 58));
    EXPECT_EQ(g.MaskInicio.Date, at(2026, 11, 27));
    g.cxBtn_syncClick();
    EXPECT_EQ(salesSent(panel), (QStringList{"102", "103"}));
    EXPECT_EQ(shown.filter("Recuperando"), QStringList{"Recuperando envios desde 27/11/2026 (vendas)"});
    EXPECT_EQ(g.syncStatus.lastDelivered("vendas"), at(2026, 12, 3, 6, 58));
    g.armSyncPeriod();
    EXPECT_EQ(g.MaskInicio.Date, at(2026, 12, 1));
}

// ---- each list on its own: the sales and the NF-e lists over a month's end

class ListPeriods : public FormOverTime {
protected:
    // Sales and NF-e numbered alike, one of each per day.
    static void SetUpTestSuite() {
        erp = ErpFixture::create("catchup_lists");
        erp->insert("empresa", {{"codigo", 1}, {"cnpj", kCnpj}, {"fantasia", "Bar"}, {"razao", "Bar Ltda"}});
        const QDate days[] = {QDate(2025, 11, 20), QDate(2025, 12, 5), QDate(2026, 11, 20),
                              QDate(2026, 11, 30), QDate(2026, 12, 1), QDate(2026, 12, 2)};
        for (int i = 0; i < 6; ++i) {
            addSale(*erp, i + 1, days[i], QTime(22, 30));
            erp->insert("nfe_master", {{"codigo", i + 1},
                                       {"numero", i + 1},
                                       {"nome", "Cliente"},
                                       {"situacao", "2"},
                                       {"importou", "N"},
                                       {"total", 50.0},
                                       {"data_emissao", days[i]}});
        }
    }
    static void TearDownTestSuite() { erp.reset(); }
    ErpFixture& database() override { return *erp; }

    static std::unique_ptr<ErpFixture> erp;
};

std::unique_ptr<ErpFixture> ListPeriods::erp;

TEST_F(ListPeriods, EachListStartsAtItsOwnLastDeliveryAndAFailingListHoldsOnlyItself) {
    const QStringList everyList = {"pagar", "receber", "produto_mais", "qualidade", "compras",
                                   "lucro", "nfce",    "forma",        "vendas",    "vendas_fiscal"};
    struct Step {
        QDateTime at;
        QStringList failing;  // endpoints answering 500
        bool full = false;    // "Enviar Completo"
        QDate pickedFrom;     // a start picked by hand; invalid: as armed
        QStringList vendas, nfe;
        QDate maskAfter;  // MaskInicio once the countdown is re-armed
    };
    struct Case {
        const char* name;
        QByteArray statusFile;
        QDate maskAtStart;
        std::vector<Step> steps;
    };
    auto statusOf = [](const std::map<QString, QDateTime>& delivered) {
        SyncStatus s;
        for (const auto& [list, when] : delivered) {
            s.record(list, when, {true, 1, {}});
            s.recordDelivered(list, when);
        }
        QTemporaryDir tmp;
        const QString file = QDir(tmp.path()).filePath("status.json");
        EXPECT_TRUE(s.save(file));
        QFile f(file);
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    };
    auto every = [&](const QDateTime& when) {
        std::map<QString, QDateTime> m;
        for (const QString& list : everyList) m[list] = when;
        return m;
    };
    const QDateTime lastEvening = at(2026, 11, 30, 21, 50);
    const QDate nov30(2026, 11, 30), dec1(2026, 12, 1);
    const QStringList fiscal = {"api_vendas_fiscal.php"};
    const QStringList everyRecord = {"1", "2", "3", "4", "5", "6"};
    std::map<QString, QDateTime> aYearAgo = every(lastEvening);
    aYearAgo["vendas"] = at(2025, 10, 1, 18, 0);
    // As the program wrote it before each list kept its own delivery.
    const QByteArray earlierFile =
        "{\"rotinas\": {\"vendas\": {\"ultimo_sucesso\": \"" + IsoLocalTime(lastEvening).toUtf8() +
        "\"}}, \"ultimo_ciclo_detalhado_completo\": \"" + IsoLocalTime(lastEvening).toUtf8() + "\"}";

    const Case cases[] = {
        {"all lists delivered on the month's last evening",
         statusOf(every(lastEvening)),
         nov30,
         {{at(2026, 12, 1, 8, 0), {}, false, {}, {"4", "5"}, {"4", "5"}, dec1},
          {at(2026, 12, 1, 9, 0), {}, false, {}, {"5"}, {"5"}, dec1}}},
        {"the NF-e list failing for three cycles",
         statusOf(every(lastEvening)),
         nov30,
         {{at(2026, 12, 1, 8, 0), fiscal, false, {}, {"4", "5"}, {"4", "5"}, nov30},
          {at(2026, 12, 1, 9, 0), fiscal, false, {}, {"5"}, {"4", "5"}, nov30},
          {at(2026, 12, 1, 10, 0), fiscal, false, {}, {"5"}, {"4", "5"}, nov30},
          {at(2026, 12, 1, 11, 0), {}, false, {}, {"5"}, {"4", "5"}, dec1},
          {at(2026, 12, 1, 12, 0), {}, false, {}, {"5"}, {"5"}, dec1}}},
        {"the sales list last delivered more than 366 days ago",
         statusOf(aYearAgo),
         QDate(2025, 11, 30),
         {{at(2026, 12, 1, 8, 0), {}, false, {}, {"2", "3", "4", "5"}, {"4", "5"}, dec1}}},
        {"\"Enviar Completo\" delivers whatever was owed, a failing list still owes it",
         statusOf(every(lastEvening)),
         nov30,
         {{at(2026, 12, 1, 8, 0), fiscal, true, {}, everyRecord, everyRecord, nov30},
          {at(2026, 12, 1, 9, 0), {}, false, {}, {"5"}, {"4", "5"}, dec1}}},
        {"a start picked by hand after the list's own start ends nothing",
         statusOf(every(lastEvening)),
         nov30,
         {{at(2026, 12, 1, 8, 0), {}, false, dec1, {"5"}, {"5"}, nov30},
          {at(2026, 12, 1, 9, 0), {}, false, {}, {"4", "5"}, {"4", "5"}, dec1}}},
        {"a status file of the version that caught every list up together",
         earlierFile,
         nov30,
         {{at(2026, 12, 1, 8, 0), fiscal, false, {}, {"4", "5"}, {"4", "5"}, nov30},
          {at(2026, 12, 1, 9, 0), {}, false, {}, {"5"}, {"4", "5"}, dec1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (h.form) h.form->conexao().close();
        h.form.reset();
        QDir().mkpath(h.path("log"));
        h.write("log/status.json", c.statusFile);
        TForm1& f = start(at(2026, 12, 1, 7, 0));
        EXPECT_EQ(f.MaskInicio.Date, QDateTime(c.maskAtStart, QTime(0, 0)));
        for (const Step& step : c.steps) {
            SCOPED_TRACE(step.at.toString(Qt::ISODate).toStdString());
            panel.clear();
            panel.clearAnswers();
            Answer refused;
            refused.status = 500;
            for (const QString& endpoint : step.failing) {
                panel.setAnswer("/painel/" + kCnpj.toStdString() + "/" + endpoint.toStdString(), refused);
            }
            f.chkPeriodo.Checked = step.full;
            if (step.pickedFrom.isValid()) f.MaskInicio.Date = QDateTime(step.pickedFrom, QTime(0, 0));
            tick(step.at);
            EXPECT_EQ(salesSent(panel), step.vendas);
            EXPECT_EQ(codesSent(panel, "api_vendas_fiscal.php", "venda_nfe"), step.nfe);
            EXPECT_EQ(f.MaskInicio.Date, QDateTime(step.maskAfter, QTime(0, 0)));
        }
        f.chkPeriodo.Checked = false;
    }
    panel.clearAnswers();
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
    // Each list says so: its start, then what the limit left out.
    const QStringList lines = shown.filter(QRegularExpression("Recuperando|Enviar Completo"));
    ASSERT_EQ(lines.size(), 2 * kSalesLists.size()) << shown.join('\n').toStdString();
    for (qsizetype i = 0; i < kSalesLists.size(); ++i) {
        EXPECT_EQ(lines[2 * i], catchUpLines({kSalesLists[i]}, "11/12/2025")[0]);
        const QString& hint = lines[2 * i + 1];
        EXPECT_TRUE(hint.contains("(" + kSalesLists[i] + ")") && hint.contains("07/11/2025") &&
                    hint.contains("\"Enviar Completo\""))
            << hint.toStdString();
    }
    // The year that could be sent was: the next cycles do not send it again.
    f.armSyncPeriod();
    EXPECT_EQ(f.MaskInicio.Date, at(2026, 12, 1));
}

// ---- the built program, two one-shot runs under a faked system clock

ProgramRun syncOnceAt(const QString& when, const QString& dir) {
    return velorix::testing::runAt(VELORIX_EXE, when, {"--sync-once", "--dir", dir});
}

TEST_F(CatchUp, TwoRunsOfTheProgramAcrossTheMonthsEndSendTheLateSale) {
    PanelServer clockedPanel(panelValidAround(at(2026, 11, 29), at(2026, 12, 3)));
    clockedPanel.start();
    velorix::testing::writePanelSettings(h, clockedPanel, "VendasAPP=1\r\n");
    h.write("Banco.ini", erp->bancoIni().toUtf8());

    const ProgramRun first = syncOnceAt("2026-11-30 21:50:00", h.dir.path());
    ASSERT_EQ(first.exitCode, 0) << first.out.toStdString() << first.err.toStdString();
    ASSERT_EQ(salesSent(clockedPanel), (QStringList{"101", "102", "103"})) << first.out.toStdString();

    addSale(*erp, 105, QDate(2026, 11, 30), QTime(22, 30));
    clockedPanel.clear();
    const ProgramRun second = syncOnceAt("2026-12-01 07:00:00", h.dir.path());
    ASSERT_EQ(second.exitCode, 0) << second.out.toStdString() << second.err.toStdString();
    EXPECT_EQ(salesSent(clockedPanel), QStringList{"105"}) << second.out.toStdString();
    EXPECT_TRUE(second.out.contains("Recuperando envios desde 30/11/2026 (vendas)\n")) << second.out.toStdString();
}

// The cash register movement has no period: its failing endpoint holds no list back.
TEST_F(CatchUp, RunsOnTheFirstWithTheCashRegisterUploadFailingSendOnlyTheMonthOnceCaughtUp) {
    PanelServer clockedPanel(panelValidAround(at(2026, 11, 29), at(2026, 12, 3)));
    clockedPanel.start();
    Answer refused;
    refused.status = 500;
    clockedPanel.setAnswer("/painel/" + kCnpj.toStdString() + "/api_abertura_caixa.php", refused);
    velorix::testing::writePanelSettings(h, clockedPanel, "VendasAPP=1\r\n");
    h.write("Banco.ini", erp->bancoIni().toUtf8());

    const ProgramRun evening = syncOnceAt("2026-11-30 21:50:00", h.dir.path());
    ASSERT_EQ(evening.exitCode, 0) << evening.out.toStdString() << evening.err.toStdString();
    ASSERT_TRUE(evening.out.contains("Erro CAIXA: ")) << evening.out.toStdString();
    addSale(*erp, 105, QDate(2026, 11, 30), QTime(22, 30));
    addSale(*erp, 106, QDate(2026, 12, 1), QTime(6, 45));

    // The first run of the 1st still owes the sales list the month's last evening...
    clockedPanel.clear();
    const ProgramRun first = syncOnceAt("2026-12-01 07:00:00", h.dir.path());
    ASSERT_EQ(first.exitCode, 0) << first.out.toStdString() << first.err.toStdString();
    EXPECT_EQ(salesSent(clockedPanel), (QStringList{"105", "106"})) << first.out.toStdString();
    EXPECT_TRUE(first.out.contains("Erro CAIXA: ")) << first.out.toStdString();

    // ...and once it went through, the next run sends the month alone.
    clockedPanel.clear();
    const ProgramRun second = syncOnceAt("2026-12-01 07:10:00", h.dir.path());
    ASSERT_EQ(second.exitCode, 0) << second.out.toStdString() << second.err.toStdString();
    EXPECT_TRUE(second.out.contains("Erro CAIXA: ")) << second.out.toStdString();
    QStringList days;
    for (const auto& r : clockedPanel.requests()) {
        if (!QString::fromStdString(r.path).endsWith("/api_vendas.php")) continue;
        for (const QJsonValue& v : QJsonDocument::fromJson(QByteArray::fromStdString(r.body))["vendas"].toArray()) {
            days << v["data_emissao"].toString();
        }
    }
    ASSERT_FALSE(days.isEmpty()) << second.out.toStdString();
    for (const QString& day : days) EXPECT_GE(day, QStringLiteral("2026-12-01 00:00:00"));
    EXPECT_FALSE(second.out.contains("Recuperando")) << second.out.toStdString();
}

}  // namespace
