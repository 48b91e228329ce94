// A second copy beside a running `velorix --headless` on a real ERP server: it meets the
// single-instance lock before anything else, so the running copy's files and the ERP never see it.
#include "ErpFixture.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <csignal>
#include <gtest/gtest.h>

using velorix::testing::ErpFixture;

namespace {

constexpr int kWaitMs = 60000;

QByteArray readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeFile(const QString& path, const QByteArray& text) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
}

TEST(SecondCopy, ARefusedHeadlessLeavesTheRunningCopysFilesAndTheErpAlone) {
    std::unique_ptr<ErpFixture> erp = ErpFixture::create("second_copy");
    erp->insert("empresa", {{"codigo", 1}, {"cnpj", "12345678000199"}, {"fantasia", "Loja"}, {"razao", "Loja Ltda"}});
    QTemporaryDir settings, runtime, config;
    writeFile(settings.filePath("Banco.ini"), erp->bancoIni().toUtf8());
    writeFile(settings.filePath("app.ini"), "[config]\r\nligado=S\r\ntempo=10\r\n");
    const QString log = settings.filePath("log/velorix.log"), status = settings.filePath("log/status.json");

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_RUNTIME_DIR", runtime.path());
    env.insert("XDG_CONFIG_HOME", config.path());
    QProcess first;
    first.setProcessEnvironment(env);
    first.start(VELORIX_EXE, {"--headless", "--dir", settings.path()});
    ASSERT_TRUE(first.waitForStarted(kWaitMs));
    // Start-up is over once the next cycle is in the status file.
    const QDeadlineTimer deadline(kWaitMs);
    while (!readFile(status).contains("proximo_ciclo") && first.state() == QProcess::Running && !deadline.hasExpired())
        QThread::msleep(100);
    ASSERT_TRUE(readFile(status).contains("proximo_ciclo")) << readFile(log).toStdString();
    ASSERT_EQ(erp->attachmentCount(), 1) << "the running copy's own attachment";

    const QByteArray logBefore = readFile(log), statusBefore = readFile(status);
    // Attachment numbers count up per database: a fresh one before and after the second copy are
    // consecutive when the second copy attached nowhere in between.
    erp->reconnect();
    const qint64 before = erp->scalar("select current_connection from rdb$database").toLongLong();

    QProcess second;
    second.setProcessEnvironment(env);
    second.start(VELORIX_EXE, {"--headless", "--dir", settings.path()});
    ASSERT_TRUE(second.waitForFinished(kWaitMs));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 3);
    const QString said = QString::fromUtf8(second.readAllStandardError());
    EXPECT_TRUE(said.contains(QStringLiteral("O Velorix já está em execução (pid %1)").arg(first.processId())))
        << said.toStdString();
    EXPECT_TRUE(second.readAllStandardOutput().isEmpty());

    erp->reconnect();
    const qint64 after = erp->scalar("select current_connection from rdb$database").toLongLong();
    EXPECT_EQ(after, before + 1) << "the refused copy attached to the ERP";
    EXPECT_EQ(erp->attachmentCount(), 1);
    EXPECT_EQ(readFile(log), logBefore);
    EXPECT_EQ(readFile(status), statusBefore);

    ASSERT_EQ(first.state(), QProcess::Running);
    ::kill(static_cast<pid_t>(first.processId()), SIGTERM);
    ASSERT_TRUE(first.waitForFinished(kWaitMs));
    EXPECT_EQ(first.exitCode(), 0);
    // Stopped on purpose: --status no longer expects a cycle.
    EXPECT_FALSE(readFile(status).contains("proximo_ciclo"));
}

}  // namespace
