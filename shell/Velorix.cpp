// Program entry: the desktop program, and the headless modes of the command line.
#include "base/PrivateFiles.h"
#include "base/SettingsDir.h"
#include "base/VisibleText.h"
#include "base/StatePaths.h"
#include "base/SyncStatus.h"
#include "diagnostics/DiagnosticsBundle.h"
#include "shell/CommandLine.h"
#include "shell/Status.h"
#include "shell/WorkingHours.h"
#include "platform/gui/QtPlatform.h"
#include "platform/Journal.h"
#include "platform/LogFile.h"
#include "platform/linux/LinuxPlatform.h"
#include "shell/Engine.h"
#include "shell/FormView.h"
#include "shell/Principal.h"
#include "shell/gui/MainWindow.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>
#include <QIcon>
#include <QSocketNotifier>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <pthread.h>
#include <sys/signalfd.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace velorix;
using namespace velorix::shell;

namespace {

sigset_t stopSignals() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGINT);
    return set;
}

// SIGTERM and SIGINT are blocked in every thread, from before the first thread starts: a signal
// handled on one of the Firebird engine's threads breaks its waits, and the engine then spins
// forever when the connection is closed. They are read from a signalfd on the main thread.
void blockStopSignals() {
    const sigset_t set = stopSignals();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

// SIGTERM and SIGINT end the event loop between two handlers, never in the middle of one.
void quitOnSignals() {
    const sigset_t set = stopSignals();
    const int fd = ::signalfd(-1, &set, SFD_CLOEXEC | SFD_NONBLOCK);
    if (fd < 0) return;
    auto* notifier = new QSocketNotifier(fd, QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, QCoreApplication::instance(), [fd] {
        signalfd_siginfo info;
        [[maybe_unused]] auto n = ::read(fd, &info, sizeof info);
        QCoreApplication::quit();
    });
}

void printTo(FILE* out, const QString& line) { PrintLine(out, line); }

// Closing: the engine's running job has this long to end (its request is cancelled at once)
// before the program exits without it; every file is replaced whole or written a line at a time,
// so none is left half written either way.
constexpr int kStopMs = 1500;

// The engine stopped; when its job did not end in time the program ends without waiting for it.
int endWith(Engine& engine, int code) {
    if (!engine.stop(kStopMs)) {
        std::fflush(nullptr);
        std::_Exit(code);
    }
    return code;
}

enum class Mode { Desktop, SyncOnce, PrintSummary, StoreOnce, Headless, Status, Check, Diagnostics };

}  // namespace

int main(int argc, char* argv[]) {
    // Everything the program makes (settings, log, status, bundle) is for this user alone.
    ::umask(077);
    Mode mode = Mode::Desktop;
    for (int i = 1; i < argc; ++i) {
        const QByteArray a = argv[i];
        if (a == "--sync-once")
            mode = Mode::SyncOnce;
        else if (a == "--print-summary")
            mode = Mode::PrintSummary;
        else if (a == "--store-once")
            mode = Mode::StoreOnce;
        else if (a == "--headless")
            mode = Mode::Headless;
        else if (a == "--status")
            mode = Mode::Status;
        else if (a == "--check")
            mode = Mode::Check;
        else if (a == "--diagnostics" || a.startsWith("--diagnostics="))
            mode = Mode::Diagnostics;
    }
    // The command line is read before anything else, the display included: a mistyped option,
    // --help and --version need none (over ssh, as a service).
    QStringList arguments;
    for (int i = 0; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
    QCommandLineParser parser;
    AddOptions(parser);
    if (const QString error = ParseArguments(parser, arguments); !error.isEmpty()) {
        printTo(stderr, error);
        return exit_status::Failed;
    }
    if (parser.isSet("help")) {
        std::fputs(HelpText().toUtf8().constData(), stdout);
        return exit_status::Ok;
    }
    if (parser.isSet("version")) {
        printTo(stdout, QStringLiteral("Velorix " VELORIX_VERSION));
        return exit_status::Ok;
    }

    // The modes that run an event loop quit on SIGTERM/SIGINT through it; the one-shot modes keep
    // the default (the process ends at once). Only the desktop program needs a display.
    if (mode == Mode::Desktop || mode == Mode::Headless) blockStopSignals();
    std::unique_ptr<QCoreApplication> app;
    if (mode == Mode::Desktop)
        app = std::make_unique<QApplication>(argc, argv);
    else
        app = std::make_unique<QCoreApplication>(argc, argv);
    QCoreApplication::setApplicationName("Velorix");
    QCoreApplication::setApplicationVersion(VELORIX_VERSION);

    const QString exe = QCoreApplication::applicationFilePath();
    FormOptions options;
    options.executablePath = exe;
    if (parser.isSet("dir")) {
        options.dir = QDir(parser.value("dir")).absolutePath();
    } else {
        const QString programDir = QCoreApplication::applicationDirPath();
        options.dir = base::chooseSettingsDir(programDir, QFileInfo(programDir).isWritable(), base::userSettingsDir());
        base::MakePrivateDir(options.dir);
    }
    options.stateDir = base::StateDirectory(parser.isSet("dir") ? options.dir : QString());
    QStringList restartArgs;
    if (parser.isSet("dir")) restartArgs << "--dir" << options.dir;

    if (mode == Mode::Status) {
        // Read only: no start-up, no lock, nothing written.
        const base::SyncStatus status = base::SyncStatus::load(QDir(options.stateDir).filePath(base::kStatusFileName));
        for (const QString& line : StatusReport(status, QDir(options.stateDir).filePath(base::kLogFileName))) {
            printTo(stdout, line);
        }
        if (const QString w = OverdueCycleWarning(status, QDateTime::currentDateTime()); !w.isEmpty())
            printTo(stdout, w);
        for (const QString& line : base::DirectoryWarnings({options.dir, options.stateDir})) printTo(stdout, line);
        return StatusExitCode(status);
    }

    if (mode == Mode::Check || mode == Mode::Diagnostics) {
        // No start-up: no lock, no ERP connection of the program's own, so it runs beside a
        // running program and tests the files as they are now.
        // The settings files are read as they are; no window is made.
        platform::Platform platform = platform::linux_platform::headlessPlatform(exe, restartArgs);
        std::optional<platform::LogFile> logFile;
        auto toLog = [&](const QString& tag, const QString& text) {
            if (logFile) logFile->write(platform.clock->now(), tag, text);
        };
        // A --dir that names no folder is reported by the check, not made by its log.
        if (!options.stateDir.isEmpty() && QFileInfo(options.dir).isDir()) {
            logFile.emplace(options.stateDir);
            // The log cannot tell about itself: a refused link or an unwritable directory goes to the terminal.
            if (!logFile->isOpen()) std::fprintf(stderr, "%s\n", logFile->error().toUtf8().constData());
            for (const QString& w : base::DirectoryWarnings({options.dir, options.stateDir})) toLog("aviso", w);
        }
        const erp::BancoIni banco = erp::BancoIni::load(QDir(options.dir).filePath("Banco.ini"));
        base::AppIni app = base::AppIni::load(QDir(options.dir).filePath("app.ini"));
        QStringList settingsLines;
        if (!app.readError().isEmpty()) settingsLines << app.readError();
        settingsLines << app.refuseControlCharacters();
        for (const QString& line : settingsLines) {
            printTo(stderr, line);
            toLog("log", line);
        }
        const diagnostics::CheckReport report =
            diagnostics::RunCheck(diagnostics::CheckContextFor(banco, app, platform.clock));
        if (mode == Mode::Check) {
            for (const QString& line : base::DirectoryWarnings({options.dir, options.stateDir})) printTo(stdout, line);
        }
        for (const QString& line : report.text()) {
            if (mode == Mode::Check) printTo(stdout, line);
            toLog("verificacao", line);
        }
        if (mode == Mode::Check) return report.exitCode();
        const QString file = parser.value("diagnostics");
        const diagnostics::BundleContents contents =
            diagnostics::BundleFor(options.dir, options.stateDir, report, banco, app, VELORIX_VERSION,
                                   {QString::fromLatin1(TForm1::UnlockCode)});
        QString error;
        if (file.isEmpty() || !diagnostics::WriteBundle(file, contents, &error)) {
            printTo(stderr, file.isEmpty() ? QStringLiteral("--diagnostics: falta o nome do arquivo (.tar.gz)")
                                           : QStringLiteral("O diagnóstico não foi gravado: %1").arg(error));
            return 1;
        }
        printTo(stdout, QStringLiteral("Diagnóstico gravado em %1").arg(QFileInfo(file).absoluteFilePath()));
        return 0;
    }

    if (mode == Mode::Desktop) {
        QApplication::setApplicationDisplayName("Velorix");
        QApplication::setQuitOnLastWindowClosed(false);
        QIcon icon;
        for (int size : {32, 48, 64, 128, 256}) icon.addFile(QString(":/icons/velorix-%1.png").arg(size));
        QApplication::setWindowIcon(QIcon::fromTheme("velorix", icon));
        auto tray = std::make_shared<platform::gui::QtTray>();
        platform::Platform platform = platform::gui::desktopPlatform(exe, restartArgs, tray);
        // A second copy asks the running one for its window and ends as it always has (status 0).
        if (!TakeInstanceLock(platform, true)) return exit_status::Ok;
        // The routines run on the engine's thread; the window is a view of it and never waits on it.
        Engine engine(Engine::withGuiServices(platform, app.get()), options);
        FormView view(engine);
        MainWindow window(view);
        tray->setMenu(window.pmMenu());
        QObject::connect(tray.get(), &platform::gui::QtTray::doubleClicked, &view, [&view] {
            view.click(QStringLiteral("Lendo a empresa"), [](TForm1& f) { f.TrayIcon1DblClick(); });
        });
        QObject::connect(&engine.form(), &TForm1::terminationRequestedSignal, app.get(), &QCoreApplication::quit,
                         Qt::QueuedConnection);
        QObject::connect(&view, &FormView::terminationRequested, app.get(), &QCoreApplication::quit,
                         Qt::QueuedConnection);
        // Installed before start-up, so a signal during it also ends the program cleanly.
        quitOnSignals();
        // The window takes the state start-up ends in; a second copy shows none and ends.
        engine.post(QStringLiteral("Iniciando"), [](TForm1& f) {
            f.FormCreate();
            if (!f.terminationRequested()) emit f.windowStateRequested();
        });
        const int code = app->exec();
        window.hide();
        return endWith(engine, code);
    }

    // Under a service manager (Type=notify) the service's status line is the tray's tip.
    const auto notifier = std::make_shared<platform::linux_platform::SystemdNotifier>();
    platform::Platform platform =
        platform::linux_platform::headlessPlatform(exe, restartArgs, mode == Mode::Headless ? notifier : nullptr);
    // Before the log file, the status file and the ERP: a refused copy leaves the running one's alone.
    if (!TakeInstanceLock(platform, false)) return exit_status::AlreadyRunning;
    // Under systemd every log-file entry goes to the journal with its priority, the activity log's
    // lines among them.
    options.journal = mode != Mode::PrintSummary && platform::StdoutIsJournal();
    // The same engine as the desktop's: each mode posts its job and waits for it.
    Engine engine(platform, options);
    TForm1& form = engine.form();
    FILE* logOut = mode == Mode::PrintSummary ? stderr : stdout;
    const bool traceCountdown = mode == Mode::Headless && parser.isSet("trace-countdown");
    // Connected on the engine's thread, where the form calls them.
    engine.postQuiet([logOut, traceCountdown, journal = options.journal](TForm1& f) {
        if (!journal)
            QObject::connect(&f, &TForm1::logLine, [logOut](const QString& line) { printTo(logOut, line); });
        if (traceCountdown) {
            QObject::connect(&f, &TForm1::stateChanged, [&f, shown = QString()]() mutable {
                if (f.lbcontagem.Caption == shown) return;
                shown = f.lbcontagem.Caption;
                printTo(stderr, shown);
            });
        }
    });
    if (mode == Mode::Headless) quitOnSignals();
    engine.post(QStringLiteral("Iniciando"), [](TForm1& f) { f.FormCreate(); });
    engine.wait();
    if (form.terminationRequested()) return endWith(engine, exit_status::AlreadyRunning);
    int code = 0;
    switch (mode) {
        case Mode::SyncOnce:
            engine.postSync([full = parser.isSet("full-history")](TForm1& f) {
                if (full) f.chkPeriodo.Checked = true;
                f.cxBtn_syncClick();
            });
            engine.wait();
            // The journal has the cycle's own entry already.
            if (!options.journal && !form.cycleSummary.isEmpty()) printTo(stdout, form.cycleSummary);
            return endWith(engine, form.lastUploadAccepted ? 0 : 1);
        case Mode::PrintSummary:
            engine.post(QStringLiteral("Montando o resumo"), [&code](TForm1& f) {
                // A failed build writes its lines to stderr and gives the empty text.
                const QString documento = f.GerarJSON();
                if (documento.isEmpty()) {
                    code = 1;
                } else {
                    printTo(stdout, documento);
                }
            });
            engine.wait();
            return endWith(engine, code);
        case Mode::StoreOnce:
            // The store link as the scheduler runs it, whatever "Ativar Catalogo" says.
            engine.post(QStringLiteral("Loja"), [&code, &platform](TForm1& f) {
                if (!platform.connectivity->isOnline()) {
                    printTo(stderr, QStringLiteral("Sem rede: o banco da loja virtual não foi consultado. Confira a "
                                                   "conexão deste computador e rode de novo."));
                    code = 1;
                    return;
                }
                try {
                    f.ensureErp();
                    f.Buscar_catalogo();
                    printTo(stdout, QStringLiteral("Pedidos pendentes na loja: %1").arg(f.pedidosPendentes));
                    if (f.pedidosPendentes > 0) printTo(stdout, f.labmensagem.Caption + f.Label10.Caption);
                    f.enviarprodutos();
                    printTo(stdout, QStringLiteral("Produtos enviados ao estoque da loja: %1").arg(f.produtosEnviados));
                } catch (const std::exception& e) {
                    printTo(stderr, QString::fromUtf8(e.what()));
                    code = 1;
                }
            });
            engine.wait();
            return endWith(engine, code);
        case Mode::Headless: {
            bool autoSyncOff = false;
            engine.postQuiet([&autoSyncOff](TForm1& f) {
                if (f.Timer1.isActive()) return;
                // On stdout and in the log; a status of its own that the unit does not restart on.
                f.log(AutoSyncOffMessage(f.settingsPath("app.ini")));
                autoSyncOff = true;
            });
            engine.wait();
            if (autoSyncOff) return endWith(engine, exit_status::AutoSyncOff);
            QObject::connect(&form, &TForm1::terminationRequestedSignal, app.get(), &QCoreApplication::quit,
                             Qt::QueuedConnection);
            notifier->ready();
            code = app->exec();
            notifier->stopping();
            return endWith(engine, code);
        }
        case Mode::Desktop:
        case Mode::Status:
        case Mode::Check:
        case Mode::Diagnostics: break;
    }
    return endWith(engine, 0);
}
