// The Linux services: start-at-logon entry, system name, single-instance lock.
#include "platform/linux/LinuxPlatform.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <cstdio>
#include <sys/stat.h>

#include <sys/stat.h>
#include <unistd.h>

using namespace velorix::platform::linux_platform;

namespace {

QByteArray read(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void write(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

TEST(XdgAutostart, CreatedOnceKeptWhileItStartsUsRemovedWhenUnticked) {
    QTemporaryDir home;
    const QString dir = home.filePath("config/autostart");  // made on first use
    XdgAutostart a("/opt/velorix/bin/velorix", dir);
    const QString entry = dir + "/Velorix.desktop";
    EXPECT_EQ(a.entryPath("Velorix"), entry);

    a.apply("Velorix", false);  // nothing to remove is not an error
    EXPECT_FALSE(QFileInfo::exists(entry));

    a.apply("Velorix", true);
    const QByteArray created = read(entry);
    EXPECT_TRUE(created.startsWith("[Desktop Entry]\n")) << created.toStdString();
    EXPECT_TRUE(created.contains("\nType=Application\n"));
    EXPECT_TRUE(created.contains("\nName=Velorix\n"));
    EXPECT_TRUE(created.contains("\nExec=\"/opt/velorix/bin/velorix\"\n"));
    EXPECT_TRUE(created.contains("\nPath=/opt/velorix/bin\n"));
    EXPECT_TRUE(a.isRegistered("Velorix"));

    // an entry that starts the program as we would is left as the user changed it
    const QByteArray edited =
        "[Desktop Entry]\nType=Application\nName=Velorix (loja)\nExec = \"/opt/velorix/bin/velorix\"\n";
    write(entry, edited);
    a.apply("Velorix", true);
    EXPECT_EQ(read(entry), edited);

    // one that starts something else (another settings directory, a moved program) is replaced
    for (const QByteArray& other : {QByteArray("[Desktop Entry]\nType=Application\nName=Velorix\nExec=/elsewhere\n"),
                                    QByteArray("[Desktop Entry]\nName=Velorix\nExec=\"/opt/velorix/bin/velorix\" "
                                               "\"--dir\" \"/srv/loja\"\n"),
                                    QByteArray("[Other]\nExec=\"/opt/velorix/bin/velorix\"\n")}) {
        write(entry, other);
        a.apply("Velorix", true);
        EXPECT_EQ(read(entry), created) << other.toStdString();
    }

    a.apply("Velorix", false);
    EXPECT_FALSE(QFileInfo::exists(entry));
    EXPECT_FALSE(a.isRegistered("Velorix"));
}

TEST(XdgAutostart, ExecQuotesThePathAndArguments) {
    QTemporaryDir dir;
    XdgAutostart a("/home/loja/Meus Programas/velo\"rix 100%", dir.path(), {"--dir", "/srv/$loja"});
    a.apply("Velorix", true);
    const QByteArray text = read(a.entryPath("Velorix"));
    // quoting escapes the quote and the dollar; the string escape then doubles each backslash;
    // "%" is doubled so it is not read as a field code
    EXPECT_TRUE(
        text.contains("\nExec=\"/home/loja/Meus Programas/velo\\\\\"rix 100%%\" \"--dir\" \"/srv/\\\\$loja\"\n"))
        << text.toStdString();
}

// A program run with --dir starts at logon on the same directory.
TEST(XdgAutostart, TheArgumentsAreKeptAndALinkIsReplacedNotWrittenThrough) {
    QTemporaryDir dir;
    write(dir.filePath("menu.desktop"), "[Desktop Entry]\nName=Velorix\nExec=velorix\n");
    ASSERT_TRUE(QFile::link(dir.filePath("menu.desktop"), dir.filePath("Velorix.desktop")));
    XdgAutostart a("/opt/velorix/bin/velorix", dir.path(), {"--dir", "/srv/loja"});
    a.apply("Velorix", true);
    EXPECT_FALSE(QFileInfo(a.entryPath("Velorix")).isSymLink());
    EXPECT_TRUE(read(a.entryPath("Velorix")).contains("\nExec=\"/opt/velorix/bin/velorix\" \"--dir\" \"/srv/loja\"\n"));
    EXPECT_EQ(read(dir.filePath("menu.desktop")), "[Desktop Entry]\nName=Velorix\nExec=velorix\n");
}

TEST(XdgAutostart, AnEntryThatCannotBeWrittenThrows) {
    QTemporaryDir dir;
    write(dir.filePath("autostart"), "not a folder");
    XdgAutostart a("/opt/velorix/velorix", dir.filePath("autostart"));
    try {
        a.apply("Velorix", true);
        FAIL() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Failed to set data for 'Velorix'");
    }
}

// A later copy's request reaches the running copy's handler through its event loop, also when a
// copy that ended without closing left the socket behind.
TEST(LocalSocketChannel, ALaterCopysRequestReachesTheRunningCopy) {
    QTemporaryDir dir;
    const QString name = "{357E4934-119E-4245-9838-59D0D7718500}";
    LocalSocketChannel running(dir.path()), later(dir.path());
    EXPECT_FALSE(later.requestShow(name));  // nobody listens yet

    write(running.socketPath(name), "");  // left behind
    int requests = 0;
    ASSERT_TRUE(running.listen(name, [&requests] { ++requests; }));
    for (int i = 0; i < 2; ++i) EXPECT_TRUE(later.requestShow(name));
    QDeadlineTimer deadline(60000);
    while (requests < 2 && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_EQ(requests, 2);

    running.close();
    EXPECT_FALSE(QFileInfo::exists(running.socketPath(name)));
    EXPECT_FALSE(later.requestShow(name));
}

// A connection that never sends its request is closed by the running copy, not kept for ever.
TEST(LocalSocketChannel, AnIdleConnectionIsClosed) {
    QTemporaryDir dir;
    const QString name = QStringLiteral("idle");
    LocalSocketChannel running(dir.path());
    ASSERT_TRUE(running.listen(name, [] {}));
    QLocalSocket idle;
    idle.connectToServer(running.socketPath(name));
    QDeadlineTimer deadline(60000);
    while (idle.state() != QLocalSocket::ConnectedState && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    ASSERT_EQ(idle.state(), QLocalSocket::ConnectedState);
    while (idle.state() != QLocalSocket::UnconnectedState && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_EQ(idle.state(), QLocalSocket::UnconnectedState);
}

// Without a runtime directory the lock goes to the temporary directory: a folder of that name that
// others may change is not used, a private one is.
TEST(FileLockInstance, TheTemporaryLockDirectoryIsOursAndClosed) {
    QTemporaryDir tmp;
    const QByteArray oldTmp = qgetenv("TMPDIR"), oldRuntime = qgetenv("XDG_RUNTIME_DIR");
    qputenv("TMPDIR", tmp.path().toLocal8Bit());
    qunsetenv("XDG_RUNTIME_DIR");
    const QString planted = tmp.filePath("velorix-" + QString::number(getuid()));
    for (const bool open : {false, true}) {
        SCOPED_TRACE(open ? "planted open to others" : "none there");
        if (open) {
            QDir().rmdir(planted);
            ASSERT_TRUE(QDir().mkdir(planted));
            ASSERT_EQ(::chmod(QFile::encodeName(planted).constData(), 0777), 0);
        }
        const QString dir = FileLockInstance::runtimeDir();
        struct stat st {};
        ASSERT_EQ(::lstat(QFile::encodeName(dir).constData(), &st), 0) << dir.toStdString();
        EXPECT_TRUE(S_ISDIR(st.st_mode));
        EXPECT_EQ(st.st_uid, getuid());
        EXPECT_EQ(st.st_mode & 0777, 0700u) << dir.toStdString();
        EXPECT_EQ(dir == planted, !open) << dir.toStdString();
    }
    if (oldTmp.isEmpty()) {
        qunsetenv("TMPDIR");
    } else {
        qputenv("TMPDIR", oldTmp);
    }
    if (!oldRuntime.isEmpty()) qputenv("XDG_RUNTIME_DIR", oldRuntime);
}

// Whoever can connect can bring the window up: the socket is for its user alone, whatever the umask.
TEST(LocalSocketChannel, TheSocketIsForItsUserAlone) {
    QTemporaryDir dir;
    const QString name = "{357E4934-119E-4245-9838-59D0D7718500}";
    LocalSocketChannel running(dir.path());
    const mode_t oldMask = umask(0);
    const bool listening = running.listen(name, [] {});
    umask(oldMask);
    ASSERT_TRUE(listening);
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(running.socketPath(name)).constData(), &st), 0);
    EXPECT_TRUE(S_ISSOCK(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0700u) << std::oct << (st.st_mode & 0777);
}

TEST(OsRelease, PrettyNameIsTheProductName) {
    const std::pair<QByteArray, QString> cases[] = {
        {"NAME=\"Debian GNU/Linux\"\nPRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\nID=debian\n",
         "Debian GNU/Linux 12 (bookworm)"},
        {"PRETTY_NAME='Ubuntu 24.04 LTS'\n", "Ubuntu 24.04 LTS"},
        {"PRETTY_NAME=Arch\n", "Arch"},
        {"PRETTY_NAME=\"Loja \\\"Centro\\\" \\$1\"\n", "Loja \"Centro\" $1"},
        {"NAME=Sem\n", ""},
    };
    for (const auto& [text, name] : cases) {
        QTemporaryDir dir;
        write(dir.filePath("os-release"), text);
        EXPECT_EQ(OsReleaseSystemInfo(dir.filePath("os-release")).productName(), name) << text.toStdString();
    }
    QTemporaryDir dir;
    EXPECT_EQ(OsReleaseSystemInfo(dir.filePath("missing")).productName(), "");
}

TEST(LocaleRegional, EveryLocaleGivesNumericDatesAndSeparators) {
    // As LANG names them; Qt builds the locale from its own data, no system locale needed.
    // dateSeparator timeSeparator decimalSeparator shortDateFormat longTimeFormat
    const std::pair<const char*, QStringList> cases[] = {
        {"C", {"/", ":", ".", "dd/MM/yyyy", "HH:mm:ss"}},
        {"C.UTF-8", {"/", ":", ".", "dd/MM/yyyy", "HH:mm:ss"}},
        {"POSIX", {"/", ":", ".", "dd/MM/yyyy", "HH:mm:ss"}},
        {"pt_BR.UTF-8", {"/", ":", ",", "dd/MM/yyyy", "HH:mm:ss"}},
        {"en_US.UTF-8", {"/", ":", ".", "M/d/yy", "h:mm:ss AP"}},
        {"de_DE.UTF-8", {".", ":", ",", "dd.MM.yy", "HH:mm:ss"}},
    };
    for (const auto& [lang, expected] : cases) {
        const velorix::base::RegionalSettings rs = LocaleRegional(QLocale(QString::fromLatin1(lang))).settings();
        EXPECT_EQ(QStringList(
                      {rs.dateSeparator, rs.timeSeparator, rs.decimalSeparator, rs.shortDateFormat, rs.longTimeFormat})
                      .join(' ')
                      .toStdString(),
                  expected.join(' ').toStdString())
            << lang;
    }
}

// The system locale mixes categories the way the environment names them (a service often runs with
// LANG=pt_BR.UTF-8 and LC_TIME=C): each setting comes from its own category. Qt reads them once per
// process, so each case runs this test again in a child with its own environment.
TEST(LocaleRegional, TheSystemLocaleTakesEachSettingFromItsOwnCategory) {
    const auto settingsLine = [](const velorix::base::RegionalSettings& rs) {
        return QStringList(
                   {rs.dateSeparator, rs.timeSeparator, rs.decimalSeparator, rs.shortDateFormat, rs.longTimeFormat})
            .join(' ');
    };
    if (qEnvironmentVariableIsSet("VELORIX_LOCALE_CHILD")) {
        std::printf("regional: %s\n", qPrintable(settingsLine(LocaleRegional().settings())));
        return;
    }
    // dateSeparator timeSeparator decimalSeparator shortDateFormat longTimeFormat
    const std::pair<QStringList, QString> cases[] = {
        {{"LANG=pt_BR.UTF-8", "LC_TIME=C"}, "/ : , dd/MM/yyyy HH:mm:ss"},
        {{"LANG=C.UTF-8", "LC_NUMERIC=pt_BR.UTF-8"}, "/ : , dd/MM/yyyy HH:mm:ss"},
        {{"LANG=C.UTF-8", "LC_TIME=de_DE.UTF-8"}, ". : . dd.MM.yy HH:mm:ss"},
        {{"LANG=pt_BR.UTF-8", "LC_TIME=C", "LC_ALL=C"}, "/ : . dd/MM/yyyy HH:mm:ss"},
    };
    for (const auto& [vars, expected] : cases) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const QString& k : env.keys()) {
            if (k == "LANG" || k == "LANGUAGE" || k.startsWith("LC_")) env.remove(k);
        }
        for (const QString& v : vars) env.insert(v.section('=', 0, 0), v.section('=', 1));
        env.insert("VELORIX_LOCALE_CHILD", "1");
        QProcess child;
        child.setProcessEnvironment(env);
        child.start(QCoreApplication::applicationFilePath(),
                    {"--gtest_filter=LocaleRegional.TheSystemLocaleTakesEachSettingFromItsOwnCategory"});
        ASSERT_TRUE(child.waitForFinished(60000)) << vars.join(' ').toStdString();
        const QString out = QString::fromLocal8Bit(child.readAllStandardOutput());
        const QRegularExpressionMatch m =
            QRegularExpression("^regional: (.*)$", QRegularExpression::MultilineOption).match(out);
        ASSERT_TRUE(m.hasMatch()) << vars.join(' ').toStdString() << "\n" << out.toStdString();
        EXPECT_EQ(m.captured(1).toStdString(), expected.toStdString()) << vars.join(' ').toStdString();
    }
}

TEST(FileLockInstance, HeldUntilReleasedThenFreeForTheNextCopy) {
    QTemporaryDir dir;
    const QString name = "{357E4934-119E-4245-9838-59D0D7718500}";
    FileLockInstance first(dir.path());
    FileLockInstance second(dir.path());
    EXPECT_FALSE(first.isAlreadyRunning(name));
    EXPECT_TRUE(second.isAlreadyRunning(name));
    EXPECT_FALSE(first.isAlreadyRunning(name));  // asking again keeps the lock
    first.release();
    EXPECT_FALSE(second.isAlreadyRunning(name));
    EXPECT_TRUE(first.isAlreadyRunning(name));
}

}  // namespace
