// The built program: stops cleanly on a signal, and a second copy does not start.
#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <csignal>

namespace {

// Generous limits: they only keep a broken build from hanging the test run.
constexpr int kWaitMs = 60000;

struct Headless {
    QTemporaryDir settings, runtime, config;
    QByteArray ini = "[config]\r\nligado=S\r\ntempo=10\r\nemail=loja@exemplo.com\r\n";

    Headless() {
        QFile f(settings.filePath("app.ini"));
        if (f.open(QIODevice::WriteOnly)) f.write(ini);
    }

    QByteArray iniNow() const {
        QFile f(settings.filePath("app.ini"));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    // The single-instance lock and the autostart folder of this test only.
    void prepare(QProcess& p, const QStringList& args) const {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("XDG_RUNTIME_DIR", runtime.path());
        env.insert("XDG_CONFIG_HOME", config.path());
        p.setProcessEnvironment(env);
        p.setProgram(VELORIX_EXE);
        p.setArguments(args + QStringList{"--dir", settings.path()});
    }

    // Starts `velorix --headless` and waits until its start-up has passed the database step.
    void startHeadless(QProcess& p) const {
        prepare(p, {"--headless"});
        p.start();
        ASSERT_TRUE(p.waitForStarted(kWaitMs));
        QByteArray out;
        const QDeadlineTimer deadline(kWaitMs);
        while (!out.contains("Falha ao conectar Banco Local") && p.state() == QProcess::Running &&
               !deadline.hasExpired()) {
            p.waitForReadyRead(200);
            out += p.readAllStandardOutput();
        }
        ASSERT_TRUE(out.contains("Falha ao conectar Banco Local"))
            << out.toStdString() << p.readAllStandardError().toStdString();
    }
};

QByteArray readLog(const Headless& h) {
    QFile f(h.settings.filePath("log/velorix.log"));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

TEST(HeadlessProcess, StopsWithExitCodeZeroOnSigtermOrSigintWithoutTouchingTheSettings) {
    for (int sig : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(sig);
        Headless h;
        QProcess p;
        h.startHeadless(p);
        ASSERT_EQ(p.state(), QProcess::Running);
        ::kill(static_cast<pid_t>(p.processId()), sig);
        ASSERT_TRUE(p.waitForFinished(kWaitMs));
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
        EXPECT_EQ(h.iniNow(), h.ini);
    }
}

TEST(HeadlessProcess, ASecondCopyEndsAtOnceAndTheFirstRunsOn) {
    Headless h;
    QProcess first;
    h.startHeadless(first);

    QProcess second;
    h.prepare(second, {"--sync-once"});
    second.start();
    ASSERT_TRUE(second.waitForFinished(kWaitMs));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 3);
    const QString refusal = QString::fromUtf8(second.readAllStandardError());
    EXPECT_TRUE(refusal.contains(QStringLiteral("O Velorix já está em execução (pid %1)").arg(first.processId())))
        << refusal.toStdString();

    EXPECT_EQ(first.state(), QProcess::Running);
    ::kill(static_cast<pid_t>(first.processId()), SIGTERM);
    ASSERT_TRUE(first.waitForFinished(kWaitMs));
    EXPECT_EQ(first.exitCode(), 0);

    // with the first one gone, the lock is free again
    QProcess third;
    h.prepare(third, {"--sync-once"});
    third.start();
    ASSERT_TRUE(third.waitForFinished(kWaitMs));
    EXPECT_FALSE(QString::fromUtf8(third.readAllStandardError()).contains(QStringLiteral("já está em execução")));
    EXPECT_EQ(h.iniNow(), h.ini);
}

QByteArray readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A service set up with automatic sync off does nothing: it says so, in the log too, and ends with
// a status of its own that the unit does not restart on.
TEST(HeadlessProcess, WithAutomaticSyncOffItSaysWhatToChangeAndEndsWithItsOwnStatus) {
    Headless h;
    h.ini = "[config]\r\nligado=N\r\ntempo=10\r\n";
    {
        QFile f(h.settings.filePath("app.ini"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(h.ini);
    }
    QProcess p;
    h.prepare(p, {"--headless"});
    p.start();
    ASSERT_TRUE(p.waitForFinished(kWaitMs));
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p.exitCode(), 4);
    const QString out = QString::fromUtf8(p.readAllStandardOutput());
    const QString said = QStringLiteral("A sincronização automática está desligada (chave ligado do app.ini diferente "
                                        "de S): sem janela não há o que fazer, e o programa termina. Para ligar, grave "
                                        "ligado=S na seção [config] de %1")
                             .arg(h.settings.filePath("app.ini"));
    EXPECT_TRUE(out.contains(said)) << out.toStdString();
    EXPECT_TRUE(QString::fromUtf8(readLog(h)).contains(said)) << readLog(h).toStdString();
    EXPECT_EQ(h.iniNow(), h.ini);
}

// Options are read before a display is opened: over ssh a typing error is the parser's message,
// and the modes a technician runs there need no display at all.
TEST(CommandLine, WithoutADisplayOptionsAreCheckedAndTheTechniciansModesRun) {
    Headless h;
    const struct {
        QStringList args;
        int exitCode;
        const char* stream;  // "out" or "err"
        QString text;
    } cases[] = {
        {{"--bogus"}, 1, "err", QStringLiteral("velorix: opção desconhecida: --bogus. As opções estão em velorix --help.")},
        {{"--status", "--dir"}, 1, "err", QStringLiteral("velorix: falta o valor depois de --dir.")},
        {{"--help"}, 0, "out", QStringLiteral("Uso: velorix [opções]")},
        {{"--version"}, 0, "out", QStringLiteral("Velorix ")},
        {{"--status", "--dir", h.settings.path()}, 2, "out", QStringLiteral("Nenhum ciclo de sincronização registrado ainda.")},
        {{"--check", "--dir", h.settings.path()}, 1, "out", QStringLiteral("ERP FALHA")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) env.remove(name);
        env.insert("XDG_RUNTIME_DIR", h.runtime.path());
        env.insert("XDG_CONFIG_HOME", h.config.path());
        p.setProcessEnvironment(env);
        p.start(VELORIX_EXE, c.args);
        ASSERT_TRUE(p.waitForFinished(kWaitMs));
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(p.exitCode(), c.exitCode);
        const QString out = QString::fromUtf8(p.readAllStandardOutput());
        const QString err = QString::fromUtf8(p.readAllStandardError());
        EXPECT_TRUE((QByteArray(c.stream) == "out" ? out : err).contains(c.text))
            << "out: " << out.toStdString() << "\nerr: " << err.toStdString();
    }
}

// Waits until the file holds `text` or the process ended.
bool waitForText(const QString& path, const QByteArray& text, const QProcess& p) {
    const QDeadlineTimer deadline(kWaitMs);
    while (!readFile(path).contains(text)) {
        if (p.state() != QProcess::Running || deadline.hasExpired()) return false;
        QThread::msleep(100);
    }
    return true;
}

// The desktop program on a desktop without a tray (offscreen, no session bus): a second launch
// asks the running copy for its window before it ends, as it ends today.
TEST(DesktopProcess, ASecondLaunchBringsBackTheWindowOfTheRunningCopyWithoutATray) {
    Headless h;
    auto prepareDesktop = [&h](QProcess& p) {
        h.prepare(p, {});
        QProcessEnvironment env = p.processEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.remove("DBUS_SESSION_BUS_ADDRESS");
        p.setProcessEnvironment(env);
    };
    const QString log = h.settings.filePath("log/velorix.log");
    QProcess first;
    prepareDesktop(first);
    first.start();
    ASSERT_TRUE(first.waitForStarted(kWaitMs));
    const bool started = waitForText(log, "Falha ao conectar Banco Local", first);
    if (!started) first.kill(), first.waitForFinished(kWaitMs);
    ASSERT_TRUE(started) << readFile(log).toStdString() << first.readAllStandardError().toStdString();

    QProcess second;
    prepareDesktop(second);
    second.start();
    ASSERT_TRUE(second.waitForFinished(kWaitMs));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);

    EXPECT_TRUE(waitForText(log, "a janela desta foi mostrada", first)) << readFile(log).toStdString();
    ASSERT_EQ(first.state(), QProcess::Running);
    ::kill(static_cast<pid_t>(first.processId()), SIGTERM);
    ASSERT_TRUE(first.waitForFinished(kWaitMs));
    EXPECT_EQ(first.exitCode(), 0);
    EXPECT_EQ(h.iniNow(), h.ini);
}

}  // namespace
