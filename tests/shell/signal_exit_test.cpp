// The program with an event loop ends cleanly on SIGTERM and SIGINT while it holds the ERP
// connection open on the embedded engine.
#include "tests/support/ErpFixture.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <csignal>

namespace {

TEST(SignalExit, HeadlessEndsOnStopSignalsWithTheDatabaseOpen) {
    for (int sig : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(sig);
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        auto erp = velorix::testing::ErpFixture::createEmbedded(dir.filePath("erp.fdb"));
        erp->insert("empresa",
                    {{"codigo", 1}, {"cnpj", "11222333000181"}, {"fantasia", "LOJA"}, {"razao", "LOJA LTDA"}});
        // The embedded engine opens a database for one process at a time: let it go.
        const QString path = erp->path();
        erp->keep();
        erp.reset();
        {
            QFile f(dir.filePath("Banco.ini"));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(("[BD]\nUSER=SYSDBA\nPASS=x\nIP=\nPath=" + path + "\n").toUtf8());
        }
        {
            // Automatic sync on, far from its first cycle: --headless with it off ends at once.
            QFile f(dir.filePath("app.ini"));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write("[config]\r\nligado=S\r\ntempo=600\r\n");
        }
        QDir(dir.path()).mkdir("run");

        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("XDG_RUNTIME_DIR", dir.filePath("run"));
        // Under the sanitizer build, the leak check at exit can crash in its own thread tracer over
        // the embedded engine's threads; memory errors are still checked.
        env.insert("ASAN_OPTIONS", "detect_leaks=0");
        p.setProcessEnvironment(env);
        p.start(VELORIX_EXE, {"--dir", dir.path(), "--headless"});
        ASSERT_TRUE(p.waitForStarted());
        // The next cycle reaches the status file at the end of start-up, with the connection open.
        auto startedUp = [&dir] {
            QFile f(dir.filePath("log/status.json"));
            return f.open(QIODevice::ReadOnly) && f.readAll().contains("proximo_ciclo");
        };
        QDeadlineTimer deadline(30000);
        while (!startedUp() && p.state() == QProcess::Running && !deadline.hasExpired()) QThread::msleep(100);
        if (!startedUp()) {
            p.kill();
            p.waitForFinished();
            FAIL() << "no start-up: " << p.readAllStandardError().constData();
        }
        EXPECT_TRUE(p.readAllStandardOutput().isEmpty());  // no connection failure logged

        ::kill(pid_t(p.processId()), sig);
        const bool ended = p.waitForFinished(30000);
        if (!ended) p.kill(), p.waitForFinished();
        ASSERT_TRUE(ended) << "still running 30 s after the signal";
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().constData();
    }
}

}  // namespace
