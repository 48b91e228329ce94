// What the program writes for itself is for its user alone, and written only where a file of its
// own stands: directories 0700, files 0600, and a link planted where a file should be is refused
// with a line that names it, the file it points to left as it was.
#include "FormHarness.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace velorix;
using namespace velorix::shell;

namespace {

constexpr int kWaitMs = 60000;

QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeFile(const QString& path, const QByteArray& data) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(data);
}

mode_t modeOf(const QString& path) {
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode : 0;
}

struct ProgramRun {
    int exitCode = -1;
    QString output;
};

// `velorix <command> --dir dir`, with a lock of its own; the test's umask (022) is inherited.
ProgramRun runProgram(const QString& command, const QString& dir) {
    QTemporaryDir runtime, config;
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_RUNTIME_DIR", runtime.path());
    env.insert("XDG_CONFIG_HOME", config.path());
    p.setProcessEnvironment(env);
    p.start(VELORIX_EXE, {command, "--dir", dir});
    EXPECT_TRUE(p.waitForFinished(kWaitMs));
    return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError())};
}

TEST(PrivateFiles, AFirstRunInAnEmptyDirectoryMakesEverythingForTheUserAlone) {
    QTemporaryDir root;
    const QString dir = root.filePath("loja/config");
    runProgram("--sync-once", dir);
    QStringList seen;
    QDirIterator it(root.filePath("loja"), QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden,
                    QDirIterator::Subdirectories);
    seen << root.filePath("loja");
    while (it.hasNext()) seen << it.next();
    ASSERT_TRUE(seen.contains(QDir(dir).filePath("log/velorix.log"))) << seen.join(' ').toStdString();
    ASSERT_TRUE(seen.contains(QDir(dir).filePath("log/status.json"))) << seen.join(' ').toStdString();
    for (const QString& path : seen) {
        const mode_t m = modeOf(path);
        EXPECT_EQ(m & 07777, S_ISDIR(m) ? 0700u : 0600u) << path.toStdString();
    }

    // app.ini written by "LIGAR": a new one is 0600, an existing one keeps its mode.
    for (const mode_t before : {mode_t(0), mode_t(0640)}) {
        SCOPED_TRACE(before);
        velorix::testing::FormHarness h;
        if (before) {
            h.write("app.ini", "[config]\r\nligado=N\r\n");
            ASSERT_EQ(::chmod(QFile::encodeName(h.path("app.ini")).constData(), before), 0);
        }
        TForm1& f = h.make();
        f.guarded([&] { f.btn_ligarClick(); });
        EXPECT_EQ(modeOf(h.path("app.ini")) & 07777, before ? before : 0600u);
    }
}

// A link where the log or the status file should be: nothing reaches the file it points to, and a
// line names the refused link (on the terminal for the log, in the log for the status).
TEST(PrivateFiles, ALinkWhereTheLogOrTheStatusShouldBeIsRefused) {
    struct Case {
        const char* name;
        bool lineInLog;  // else in the program's output
    };
    const Case cases[] = {{"velorix.log", false}, {"status.json", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir settings, elsewhere;
        const QString victim = elsewhere.filePath("outra-conta.txt");
        writeFile(victim, "de outra conta\n");
        ASSERT_TRUE(QDir(settings.path()).mkdir("log"));
        const QString link = settings.filePath(QStringLiteral("log/") + c.name);
        ASSERT_TRUE(QFile::link(victim, link));

        const ProgramRun r = runProgram("--sync-once", settings.path());
        EXPECT_EQ(readAll(victim), "de outra conta\n");
        EXPECT_TRUE(S_ISLNK(modeOf(link)));
        const QString lines = c.lineInLog ? QString::fromUtf8(readAll(settings.filePath("log/velorix.log"))) : r.output;
        EXPECT_TRUE(lines.contains("Recusado: " + link)) << lines.toStdString();
    }
}

// A settings directory any account may change is named in the log, by --check and by --status.
TEST(PrivateFiles, ADirectoryOthersCanChangeIsWarnedAbout) {
    QTemporaryDir settings;
    ASSERT_EQ(::chmod(QFile::encodeName(settings.path()).constData(), 0777), 0);
    const QString warning = "Aviso: a pasta " + settings.path() + " pode ser alterada por qualquer usuário";
    for (const char* command : {"--check", "--status", "--sync-once"}) {
        SCOPED_TRACE(command);
        const ProgramRun r = runProgram(command, settings.path());
        const QString where = QByteArray(command) == "--sync-once"
                                  ? QString::fromUtf8(readAll(settings.filePath("log/velorix.log")))
                                  : r.output;
        EXPECT_TRUE(where.contains(warning)) << where.toStdString();
    }
    ASSERT_EQ(::chmod(QFile::encodeName(settings.path()).constData(), 0700), 0);
    EXPECT_FALSE(runProgram("--check", settings.path()).output.contains("Aviso: a pasta"));
}

// A FIFO where a settings or status file should be is refused at once, never waited on.
TEST(PrivateFiles, AFifoInPlaceOfASettingsFileIsRefusedNotWaitedOn) {
    QTemporaryDir settings;
    ASSERT_TRUE(QDir(settings.path()).mkdir("log"));
    for (const char* name : {"Banco.ini", "app.ini", "log/status.json"})
        ASSERT_EQ(::mkfifo(QFile::encodeName(settings.filePath(name)).constData(), 0600), 0) << name;
    for (const char* command : {"--status", "--check", "--sync-once"}) {
        SCOPED_TRACE(command);
        const ProgramRun r = runProgram(command, settings.path());
        EXPECT_NE(r.exitCode, -1) << "the program did not end";
        if (QByteArray(command) == "--sync-once") {
            EXPECT_TRUE(r.output.contains("não é um arquivo comum")) << r.output.toStdString();
        }
    }
}

}  // namespace
