#pragma once
// The outside services the program needs from the operating system, each behind a small
// interface so the shell, the uploads and the store link run (and are tested) without them.

#include "base/RegionalSettings.h"

#include <QDateTime>
#include <QString>
#include <functional>
#include <memory>

namespace velorix::platform {

class Clock {
public:
    virtual ~Clock() = default;
    virtual QDateTime now() const = 0;
};

class Connectivity {
public:
    virtual ~Connectivity() = default;
    // True when the computer has a network connection that can reach the web panel.
    virtual bool isOnline() = 0;
};

class SingleInstance {
public:
    virtual ~SingleInstance() = default;
    // True when another live process already holds `name`; otherwise takes it for the life of
    // the process (or until release()).
    virtual bool isAlreadyRunning(const QString& name) = 0;
    virtual void release() = 0;
};

// How a later copy of the program reaches the running one (the holder of the single-instance
// lock): a request to show its window.
class InstanceChannel {
public:
    virtual ~InstanceChannel() = default;
    // The running copy: takes requests under `name`; `onShowRequest` runs on the event loop,
    // once per request. False when nothing could listen.
    virtual bool listen(const QString& name, std::function<void()> onShowRequest) = 0;
    // A later copy: asks the copy listening under `name` to show its window; false when no copy
    // took the request.
    virtual bool requestShow(const QString& name) = 0;
    // Stops listening (before a new copy is started in this one's place).
    virtual void close() = 0;
};

class VersionInfo {
public:
    virtual ~VersionInfo() = default;
    // "a.b.c.d" of the given executable, or empty text when it carries no version.
    virtual QString fileVersion(const QString& path) = 0;
};

class Regional {
public:
    virtual ~Regional() = default;
    virtual base::RegionalSettings settings() const = 0;
};

// The default error display: what an error that no routine caught ends in.
class ErrorDisplay {
public:
    virtual ~ErrorDisplay() = default;
    virtual void showError(const QString& text) = 0;
};

// What the tray icon says of the latest work: nothing yet, all well, something failed, nothing
// reached the panel.
enum class TrayStatus { Normal, Ok, Warning, Error };

class Tray {
public:
    virtual ~Tray() = default;
    virtual bool available() const = 0;
    virtual void setVisible(bool visible) = 0;
    virtual bool isVisible() const = 0;
    virtual void setToolTip(const QString& text) = 0;
    virtual void showBalloon(const QString& title, const QString& text) = 0;
    virtual void setStatus(TrayStatus status) = 0;
};

class MessageBox {
public:
    virtual ~MessageBox() = default;
    virtual bool askYesNo(const QString& title, const QString& text) = 0;
};

class Launcher {
public:
    virtual ~Launcher() = default;
    // Starts the program again as a detached process; false when it could not be started.
    virtual bool restartSelf() = 0;
};

class Autostart {
public:
    virtual ~Autostart() = default;
    // Registers (creates when missing) or unregisters the start-at-logon entry `name`.
    // Throws std::runtime_error when the entry cannot be written or removed.
    virtual void apply(const QString& name, bool enable) = 0;
    virtual bool isRegistered(const QString& name) const = 0;
};

class SystemInfo {
public:
    virtual ~SystemInfo() = default;
    virtual QString productName() const = 0;  // the operating system's name
    virtual QString userName() const = 0;     // the login name
};

class Sound {
public:
    virtual ~Sound() = default;
    // Plays the file without blocking the caller; errors are silent, as an alert sound may be missing.
    virtual void playAsync(const QString& path) = 0;
};

// All services together, as the window and the routines receive them.
struct Platform {
    std::shared_ptr<Clock> clock;
    std::shared_ptr<Connectivity> connectivity;
    std::shared_ptr<SingleInstance> singleInstance;
    std::shared_ptr<VersionInfo> version;
    std::shared_ptr<Regional> regional;
    std::shared_ptr<ErrorDisplay> errors;
    std::shared_ptr<Tray> tray;
    std::shared_ptr<MessageBox> messageBox;
    std::shared_ptr<Launcher> launcher;
    std::shared_ptr<Autostart> autostart;
    std::shared_ptr<SystemInfo> systemInfo;
    std::shared_ptr<Sound> sound;
    std::shared_ptr<InstanceChannel> instanceChannel;
};

}  // namespace velorix::platform
