// The engine runs the routines on a thread of its own; the window stays a live view of it.
#include "ErpFixture.h"
#include "FormHarness.h"
#include "base/StatePaths.h"
#include "base/SyncStatus.h"
#include "base/ThreadBound.h"
#include "net/Http.h"
#include "shell/Engine.h"
#include "shell/FormView.h"
#include "shell/gui/MainWindow.h"
#include "tools/panel/PanelServer.h"

#include <QAction>
#include <QCheckBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QThread>
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <optional>

using namespace velorix;
using namespace velorix::base;
using namespace velorix::shell;
using velorix::panel::PanelServer;
using velorix::testing::FormHarness;

namespace {

FormOptions optionsOf(const FormHarness& h) {
    FormOptions o;
    o.dir = h.dir.path();
    o.executablePath = "/nonexistent/velorix";
    o.stateDir = h.path("log");
    return o;
}

// Runs the window thread's events until `done` holds; false after a minute without it.
template <class F>
bool spinUntil(F done) {
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > 60000) return false;
        QCoreApplication::processEvents();
        QThread::msleep(5);
    }
    return true;
}

// Holds the panel's answers to the summary upload until released.
struct Gate {
    std::mutex m;
    std::condition_variable cv;
    bool open = false;
    std::atomic<int> arrived{0};
    void pass() {
        ++arrived;
        std::unique_lock<std::mutex> l(m);
        cv.wait(l, [this] { return open; });
    }
    void release() {
        {
            const std::lock_guard<std::mutex> l(m);
            open = true;
        }
        cv.notify_all();
    }
};

panel::PanelOptions plainHttp(std::function<void(const panel::RecordedRequest&)> onRequest = {}) {
    panel::PanelOptions o;
    o.https = false;
    o.onRequest = std::move(onRequest);
    return o;
}

QStringList logLines(const FormHarness& h, const QString& tag) {
    QStringList out;
    for (const QString& line : QString::fromUtf8(h.read("log/" + QString(kLogFileName))).split('\n')) {
        if (line.contains("[" + tag + "]")) out << line;
    }
    return out;
}

template <typename W>
W* child(QWidget& window, const char* name) {
    W* w = window.findChild<W*>(name);
    if (!w) ADD_FAILURE() << "no widget " << name;
    return w;
}

// While a cycle waits on the panel the window handles its events, shows what runs, takes a ticked
// box for the next cycle only, and two more sync clicks make one more cycle.
TEST(Engine, TheWindowIsALiveViewAndABoxTickedDuringACycleSteersTheNextOne) {
    auto erp = velorix::testing::ErpFixture::create("engine");
    erp->insert("empresa", {{"codigo", 1}, {"cnpj", "11222333000181"}, {"fantasia", "LOJA"}, {"razao", "LOJA LTDA"}});
    Gate gate;
    PanelServer panel(plainHttp([&gate](const panel::RecordedRequest& r) {
        if (r.path == "/app.php") gate.pass();
    }));
    panel.start();
    struct Release {
        Gate& g;
        ~Release() { g.release(); }
    } release{gate};
    FormHarness h;
    h.write("app.ini", "[config]\nnovoenvio=" + QByteArray::fromStdString(panel.url("/painel")) +
                           "\napi=" + QByteArray::fromStdString(panel.url("/app.php")) + "\nVendasAPP=0\n");
    h.write("Banco.ini", erp->bancoIni().toUtf8());
    const int offThread = ThreadBound::offThreadUses();

    Engine engine(Engine::withGuiServices(h.fakes.platform(), qApp), optionsOf(h));
    FormView view(engine);
    MainWindow window(view);
    window.show();
    engine.post(QStringLiteral("Iniciando"), [](TForm1& f) { f.FormCreate(); });
    view.sync();
    ASSERT_TRUE(spinUntil([&gate] { return gate.arrived.load() > 0; }));

    // The cycle waits on the panel; the window's thread goes on handling what comes to it.
    bool handled = false;
    QMetaObject::invokeMethod(&window, [&handled] { handled = true; }, Qt::QueuedConnection);
    auto* vendas = child<QCheckBox>(window, "chkVendasApp");
    auto* sync = child<QPushButton>(window, "cxBtn_sync");
    auto* busy = child<QLabel>(window, "busyText");
    auto* progress = child<QProgressBar>(window, "busyProgress");
    ASSERT_TRUE(vendas && sync && busy && progress);
    vendas->setChecked(true);
    ASSERT_TRUE(spinUntil([&] { return handled; }));
    EXPECT_FALSE(engine.idle());
    EXPECT_TRUE(vendas->isChecked());

    // What runs, on the window and in the tray.
    ASSERT_TRUE(spinUntil([&] { return view.controls().BusyText == QStringLiteral("Sincronizando: resumo…"); }));
    ASSERT_TRUE(spinUntil([&] { return h.fakes.tray->toolTip == "Velorix - Sincronizador\nsincronizando"; }));
    EXPECT_TRUE(vendas->isChecked());  // the engine's changes keep the box the user ticked
    EXPECT_FALSE(sync->isEnabled());
    EXPECT_EQ(sync->text(), QStringLiteral("Sincronizando…"));
    EXPECT_FALSE(busy->isHidden());
    EXPECT_EQ(busy->text(), QStringLiteral("Sincronizando: resumo…"));
    EXPECT_FALSE(progress->isHidden());

    view.sync();
    view.sync();
    gate.release();
    ASSERT_TRUE(spinUntil([&] { return engine.idle() && view.controls().BusyText.isEmpty(); }));
    EXPECT_TRUE(sync->isEnabled());
    EXPECT_EQ(sync->text(), "Sincronizar com banco web");
    EXPECT_TRUE(busy->isHidden());
    EXPECT_TRUE(progress->isHidden());

    int summaries = 0;
    for (const auto& r : panel.requests()) summaries += r.path == "/app.php";
    EXPECT_EQ(summaries, 2);
    const QStringList cycles = logLines(h, "ciclo");
    ASSERT_EQ(cycles.size(), 2) << cycles.join('\n').toStdString();
    EXPECT_FALSE(cycles[0].contains("abertura_caixa")) << cycles[0].toStdString();
    EXPECT_TRUE(cycles[1].contains("abertura_caixa")) << cycles[1].toStdString();
    ASSERT_TRUE(engine.stop(-1));
    EXPECT_EQ(ThreadBound::offThreadUses(), offThread);
}

// "Sair da Aplicação", the session's end or SIGTERM during a cycle whose panel never answers: the
// request is cancelled, the routine recorded as not delivered, and every file is whole.
TEST(Engine, StoppingDuringACycleCancelsTheRequestAndLeavesWholeFiles) {
    PanelServer panel(plainHttp());
    panel::Answer silent;
    silent.neverAnswer = true;
    panel.setAnswer("/app.php", silent);
    panel.start();
    FormHarness h;
    h.write("app.ini", "[config]\r\napi=" + QByteArray::fromStdString(panel.url("/app.php")) + "\r\n");
    const QByteArray appIni = h.read("app.ini");

    Engine engine(h.fakes.platform(), optionsOf(h));
    engine.post(QStringLiteral("Iniciando"), [](TForm1& f) { f.FormCreate(); });
    engine.postSync([](TForm1& f) { f.cxBtn_syncClick(); });
    // A job asked after the cycle is dropped when the program closes.
    bool later = false;
    engine.post(QStringLiteral("Enviando o resumo"), [&later](TForm1&) { later = true; });
    ASSERT_TRUE(panel.waitForRequests(1, std::chrono::seconds(60)));

    // "Sair da Aplicação" ends the program from the window's thread, as main does on the signal.
    // Without the cancel the request would wait for its 120 s limit.
    FormView view(engine);
    MainWindow window(view);
    std::optional<bool> stopped;
    QObject::connect(&view, &FormView::terminationRequested, [&] { stopped = engine.stop(2000); });
    QAction* sair = window.pmMenu()->findChild<QAction*>("SairdaAplicao1");
    ASSERT_TRUE(sair);
    sair->trigger();
    ASSERT_TRUE(stopped.has_value());
    EXPECT_TRUE(*stopped);
    EXPECT_FALSE(later);
    EXPECT_FALSE(net::RequestsCancelled());

    EXPECT_EQ(h.read("app.ini"), appIni);
    const SyncStatus status = SyncStatus::load(h.path("log/" + QString(kStatusFileName)));
    const RoutineStatus* resumo = status.routine("resumo");
    ASSERT_TRUE(resumo);
    EXPECT_EQ(resumo->lastFailure, QString::fromUtf8(net::kCancelled));
    EXPECT_FALSE(resumo->lastSuccess.isValid());
    ASSERT_TRUE(status.lastCycle());
    EXPECT_TRUE(status.lastCycle()->failed.contains("resumo"));
    const QByteArray log = h.read("log/" + QString(kLogFileName));
    EXPECT_TRUE(log.endsWith('\n'));
    const QStringList cycles = logLines(h, "ciclo");
    ASSERT_EQ(cycles.size(), 1);
    EXPECT_TRUE(cycles[0].contains("resumo FALHA")) << cycles[0].toStdString();
}

// The connections are made and used on the engine's thread; a use from another is caught.
TEST(Engine, TheConnectionsAreUsedOnlyOnTheEngineThread) {
    FormHarness h;
    auto erp = velorix::testing::ErpFixture::create("engine_thread");
    h.write("Banco.ini", erp->bancoIni().toUtf8());
    const int before = ThreadBound::offThreadUses();
    Engine engine(h.fakes.platform(), optionsOf(h));
    engine.post(QStringLiteral("Iniciando"), [](TForm1& f) { f.FormCreate(); });
    engine.post(QStringLiteral("Lendo a empresa"), [](TForm1& f) { f.FormShow(); });
    engine.wait();
    EXPECT_EQ(ThreadBound::offThreadUses(), before);
    EXPECT_NE(engine.form().thread(), QThread::currentThread());
#ifdef QT_NO_DEBUG
    (void)engine.form().conexao().connected();
    EXPECT_EQ(ThreadBound::offThreadUses(), before + 1);
#else
    EXPECT_DEATH((void)engine.form().conexao().connected(), "thread that made it");
#endif
}

}  // namespace
