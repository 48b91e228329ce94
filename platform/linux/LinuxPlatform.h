#pragma once
// Linux implementations of the platform services that need no display.

#include "platform/Platform.h"

#include <QLocale>
#include <QStringList>

#include <optional>

class QLocalServer;

namespace velorix::platform::linux_platform {

class SystemClock : public Clock {
public:
    QDateTime now() const override { return QDateTime::currentDateTime(); }
};

// Online when a non-loopback interface is up with an address.
class InterfaceConnectivity : public Connectivity {
public:
    bool isOnline() override;
};

// An exclusive lock on a file named after the instance name in the user's runtime directory.
// The kernel drops it when the process ends, crash included.
class FileLockInstance : public SingleInstance {
public:
    explicit FileLockInstance(QString dir = {});
    ~FileLockInstance() override;
    bool isAlreadyRunning(const QString& name) override;
    void release() override;
    static QString runtimeDir();

private:
    QString dir_;
    int fd_ = -1;
};

// A local socket <name>.sock beside the lock, in the user's runtime directory: only the running
// copy listens there, so a socket left by a crashed copy is replaced.
class LocalSocketChannel : public InstanceChannel {
public:
    explicit LocalSocketChannel(QString dir = {});
    ~LocalSocketChannel() override;
    bool listen(const QString& name, std::function<void()> onShowRequest) override;
    bool requestShow(const QString& name) override;
    void close() override;
    QString socketPath(const QString& name) const;

private:
    QString dir_;
    QLocalServer* server_ = nullptr;
};

// The modes without a window neither ask nor answer.
class NoInstanceChannel : public InstanceChannel {
public:
    bool listen(const QString&, std::function<void()>) override { return false; }
    bool requestShow(const QString&) override { return false; }
    void close() override {}
};

// The version is the build's own.
class BuildVersion : public VersionInfo {
public:
    QString fileVersion(const QString& path) override;
};

// The regional settings of the system's locale at each call, or of a given locale.
class LocaleRegional : public Regional {
public:
    LocaleRegional() = default;
    explicit LocaleRegional(QLocale locale) : locale_(std::move(locale)) {}
    base::RegionalSettings settings() const override;

private:
    std::optional<QLocale> locale_;
};

class StderrErrorDisplay : public ErrorDisplay {
public:
    void showError(const QString& text) override;
};

// No notification area (headless runs): nothing is shown.
class NoTray : public Tray {
public:
    bool available() const override { return false; }
    void setVisible(bool v) override { visible_ = v; }
    bool isVisible() const override { return visible_; }
    void setToolTip(const QString&) override {}
    void showBalloon(const QString&, const QString&) override {}
    void setStatus(TrayStatus) override {}

private:
    bool visible_ = false;
};

// Without a person to ask, the answer is "No".
class NoMessageBox : public MessageBox {
public:
    bool askYesNo(const QString&, const QString&) override { return false; }
};

class SelfLauncher : public Launcher {
public:
    explicit SelfLauncher(QString program, QStringList args) : program_(std::move(program)), args_(std::move(args)) {}
    bool restartSelf() override;

private:
    QString program_;
    QStringList args_;
};

// XDG autostart entry <name>.desktop in the user's autostart folder, starting `executable` with `args`.
class XdgAutostart : public Autostart {
public:
    XdgAutostart(QString executable, QString dir = {}, QStringList args = {});
    void apply(const QString& name, bool enable) override;
    bool isRegistered(const QString& name) const override;
    static QString defaultDir();
    QString entryPath(const QString& name) const;

private:
    QString executable_;
    QString dir_;
    QStringList args_;
};

class OsReleaseSystemInfo : public SystemInfo {
public:
    explicit OsReleaseSystemInfo(QString osRelease = "/etc/os-release") : osRelease_(std::move(osRelease)) {}
    QString productName() const override;
    QString userName() const override;

private:
    QString osRelease_;
};

// Plays the file with the first player found (paplay, aplay, pw-play), detached.
class CommandSound : public Sound {
public:
    void playAsync(const QString& path) override;
};

// Every service without a display: the headless modes.
Platform headlessPlatform(const QString& executable, const QStringList& restartArgs);

}  // namespace velorix::platform::linux_platform
