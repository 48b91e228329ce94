// The log file: whole, dated lines; a size bound kept by rotation; nothing half written when the
// process is killed in the middle of writing.
#include "platform/LogFile.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

using namespace velorix;
using namespace velorix::platform;

namespace {

QStringList filesOf(const QString& dir) { return QDir(dir).entryList({"velorix*.log"}, QDir::Files, QDir::Name); }

QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

const QDateTime kWhen(QDate(2026, 12, 10), QTime(14, 32, 5), Qt::OffsetFromUTC, -3 * 3600);

TEST(LogFile, EachLineDatedAndTaggedAndEveryLineOfATextOnItsOwn) {
    QTemporaryDir dir;
    LogFile log(dir.filePath("log"));
    ASSERT_TRUE(log.isOpen()) << log.error().toStdString();
    log.write(kWhen, "log", QStringLiteral("Falha ao conectar Banco Local"));
    log.write(kWhen, "erro", QStringLiteral("primeira\r\nsegunda\nterceira\r"));
    log.write(kWhen, "log", QString());
    log.write(kWhen.addSecs(3600 * 5).toOffsetFromUtc(5 * 3600 + 1800), "aviso", QStringLiteral("Ação"));
    EXPECT_EQ(readAll(log.path()).toStdString(),
              QStringLiteral("2026-12-10T14:32:05-03:00 [log] Falha ao conectar Banco Local\n"
                             "2026-12-10T14:32:05-03:00 [erro] primeira\n"
                             "2026-12-10T14:32:05-03:00 [erro] segunda\n"
                             "2026-12-10T14:32:05-03:00 [erro] terceira\n"
                             "2026-12-11T04:02:05+05:30 [aviso] Ação\n")
                  .toStdString());
}

TEST(LogFile, ADirectoryThatCannotBeMadeWritesNothingAndSaysWhy) {
    QTemporaryDir dir;
    QFile blocker(dir.filePath("log"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));  // a file where the directory should be
    blocker.close();
    LogFile log(dir.filePath("log"));
    EXPECT_FALSE(log.isOpen());
    EXPECT_TRUE(log.error().contains(dir.filePath("log"))) << log.error().toStdString();
    log.write(kWhen, "log", "x");  // harmless
}

TEST(LogFile, RotationKeepsTheSizeBound) {
    QTemporaryDir dir;
    const std::size_t maxBytes = 2000;
    {
        LogFile log(dir.path(), maxBytes, 2);
        for (int i = 0; i < 2000; ++i) log.write(kWhen, "log", QStringLiteral("linha %1 ").arg(i) + QString(40, 'x'));
    }
    EXPECT_EQ(filesOf(dir.path()), (QStringList{"velorix.1.log", "velorix.2.log", "velorix.log"}));
    for (const QString& f : filesOf(dir.path())) {
        EXPECT_LE(QFileInfo(dir.filePath(f)).size(), qint64(maxBytes)) << f.toStdString();
    }
    EXPECT_TRUE(readAll(dir.filePath("velorix.log")).contains("linha 1999 "));
}

// Links planted at the log's names: the current one is refused with a text naming it, the rotated
// ones are moved or replaced by the rotation; the files they point to are never written.
TEST(LogFile, LinksAtItsNamesAreNeverFollowed) {
    for (const char* name : {"velorix.log", "velorix.1.log", "velorix.2.log"}) {
        SCOPED_TRACE(name);
        QTemporaryDir dir, elsewhere;
        const QString victim = elsewhere.filePath("alvo");
        {
            QFile f(victim);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write("alheio\n");
        }
        ASSERT_TRUE(QFile::link(victim, dir.filePath(name)));
        {
            LogFile log(dir.path(), 2000, 2);
            if (QByteArray(name) == "velorix.log") {
                EXPECT_FALSE(log.isOpen());
                EXPECT_TRUE(log.error().startsWith("Recusado: " + dir.filePath(name))) << log.error().toStdString();
            } else {
                EXPECT_TRUE(log.isOpen()) << log.error().toStdString();
            }
            for (int i = 0; i < 200; ++i)
                log.write(kWhen, "log", QStringLiteral("linha %1 ").arg(i) + QString(40, 'x'));
        }
        EXPECT_EQ(readAll(victim), "alheio\n");
        EXPECT_EQ(QFileInfo(victim).size(), 7);
    }
}

// A writer killed with SIGKILL at random moments, rotation included: every file holds whole lines
// only, each ending in its line break.
TEST(LogFile, AKillInTheMiddleOfHeavyLoggingLeavesOnlyWholeLines) {
    QTemporaryDir dir;
    const QRegularExpression whole(R"(^2026-12-10T14:32:05-03:00 \[log\] linha \d+ x{300}$)");
    int linesSeen = 0;
    for (int round = 0; round < 6; ++round) {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            LogFile log(dir.path(), 64 * 1024, 3);
            for (int i = 0;; ++i) log.write(kWhen, "log", QStringLiteral("linha %1 ").arg(i) + QString(300, 'x'));
        }
        usleep(useconds_t(40000 + round * 35000));
        ::kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    }
    for (const QString& f : filesOf(dir.path())) {
        const QByteArray text = readAll(dir.filePath(f));
        if (text.isEmpty()) continue;
        EXPECT_TRUE(text.endsWith('\n')) << f.toStdString();
        for (const QByteArray& line : text.split('\n')) {
            if (line.isEmpty()) continue;
            ++linesSeen;
            EXPECT_TRUE(whole.match(QString::fromUtf8(line)).hasMatch())
                << f.toStdString() << ": " << line.left(80).toStdString();
        }
    }
    EXPECT_GT(linesSeen, 0);
}

}  // namespace
