// The window prober of bench/run against a Qt window on a private Xvfb: the toolkit's answers come
// back, a busy event loop shows as one stall at least as long as it was busy, and the prober ends
// when the window goes.
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QThread>
#include <gtest/gtest.h>

namespace {

// A started process, ended at the end of the test whatever happened.
struct Child : QProcess {
    ~Child() override {
        if (state() != QProcess::NotRunning) {
            terminate();
            if (!waitForFinished(5000)) {
                kill();
                waitForFinished(5000);
            }
        }
    }
};

QByteArray readLine(QProcess& p, int timeoutMs) {
    while (!p.canReadLine()) {
        if (!p.waitForReadyRead(timeoutMs)) return {};
    }
    return p.readLine().trimmed();
}

}  // namespace

TEST(WindowPing, SeesABusyEventLoopAndEndsWithTheWindow) {
    // Xvfb on the first free display, which it writes to its standard output.
    Child xvfb;
    xvfb.start("Xvfb", {"-displayfd", "1", "-screen", "0", "640x480x24", "-nolisten", "tcp"});
    ASSERT_TRUE(xvfb.waitForStarted(10000)) << "Xvfb is missing (scripts/install-deps)";
    const QByteArray display = readLine(xvfb, 30000);
    ASSERT_FALSE(display.isEmpty()) << xvfb.readAllStandardError().toStdString();

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DISPLAY", ":" + QString::fromLatin1(display));
    env.insert("QT_QPA_PLATFORM", "xcb");

    Child target;
    target.setProcessEnvironment(env);
    target.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    target.start(WINDOW_PING_TARGET_EXE, {});
    const QByteArray window = readLine(target, 30000);
    ASSERT_FALSE(window.isEmpty());

    Child prober;
    prober.setProcessEnvironment(env);
    prober.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    prober.start(VELORIX_WINDOW_PING_EXE, {"--window", QString::fromLatin1(window), "--threshold-ms", "100"});
    ASSERT_EQ(readLine(prober, 30000), "answering");

    // Busy for 1.5 s: a ping sent in its first half second (one every 20 ms, with room for a prober
    // kept off the processor by a loaded machine) waits at least 1 s for the answer.
    target.write("block 1500\n");
    target.waitForBytesWritten(5000);
    QThread::msleep(2500);
    target.write("quit\n");
    target.waitForBytesWritten(5000);
    ASSERT_TRUE(target.waitForFinished(30000));

    // The window gone, the prober ends by itself with its summary.
    ASSERT_TRUE(prober.waitForFinished(30000));
    EXPECT_EQ(prober.exitCode(), 0);
    const QJsonObject summary = QJsonDocument::fromJson(prober.readAllStandardOutput().trimmed()).object();
    ASSERT_FALSE(summary.isEmpty());
    EXPECT_TRUE(summary["window_gone"].toBool());
    EXPECT_GT(summary["answered"].toInt(), 10);
    EXPECT_GE(summary["longest_wait_ms"].toDouble(), 1000);
    bool busySeen = false;
    for (const QJsonValue& s : summary["stalls"].toArray()) busySeen = busySeen || s["ms"].toDouble() >= 1000;
    EXPECT_TRUE(busySeen) << QJsonDocument(summary).toJson().toStdString();
}
