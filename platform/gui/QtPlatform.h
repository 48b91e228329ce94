#pragma once
// The platform services that need the desktop: tray icon, message boxes.

#include "platform/Platform.h"

#include <QObject>
#include <QStringList>
#include <functional>

class QSystemTrayIcon;
class QMenu;

namespace velorix::platform::gui {

class QtTray : public QObject, public Tray {
    Q_OBJECT
public:
    explicit QtTray(QObject* parent = nullptr);
    ~QtTray() override;
    bool available() const override;
    void setVisible(bool visible) override;
    bool isVisible() const override;
    void setToolTip(const QString& text) override;
    void showBalloon(const QString& title, const QString& text) override;
    void setStatus(TrayStatus status) override;
    void setMenu(QMenu* menu);
    QSystemTrayIcon* icon() const { return icon_; }

signals:
    void doubleClicked();

private:
    QSystemTrayIcon* icon_;
};

class QtMessageBox : public MessageBox {
public:
    bool askYesNo(const QString& title, const QString& text) override;
};

class QtErrorDisplay : public ErrorDisplay {
public:
    void showError(const QString& text) override;
};

// The desktop program's services: the headless ones plus the tray, the boxes and the channel a
// later copy asks for the window through. `restartArgs` are what the program needs to start
// again as it runs now (its --dir): the restart and the start at logon pass them.
Platform desktopPlatform(const QString& executable, const QStringList& restartArgs, std::shared_ptr<QtTray> tray);

}  // namespace velorix::platform::gui
