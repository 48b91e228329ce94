#include "platform/gui/QtPlatform.h"

#include "platform/linux/LinuxPlatform.h"

#include <QApplication>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QPixmap>
#include <QSystemTrayIcon>

namespace velorix::platform::gui {

QtTray::QtTray(QObject* parent) : QObject(parent), icon_(new QSystemTrayIcon) {
    icon_->setIcon(QApplication::windowIcon());
    connect(icon_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason r) {
        if (r == QSystemTrayIcon::DoubleClick) emit doubleClicked();
    });
}

QtTray::~QtTray() { delete icon_; }

bool QtTray::available() const { return QSystemTrayIcon::isSystemTrayAvailable(); }
void QtTray::setVisible(bool visible) { icon_->setVisible(visible); }
bool QtTray::isVisible() const { return icon_->isVisible(); }
void QtTray::setToolTip(const QString& text) { icon_->setToolTip(text); }
void QtTray::setMenu(QMenu* menu) { icon_->setContextMenu(menu); }

void QtTray::showBalloon(const QString& title, const QString& text) {
    // Desktop notifications (freedesktop) where the session has them; an empty balloon shows nothing.
    if (text.isEmpty()) return;
    icon_->showMessage(title, text, QSystemTrayIcon::NoIcon, 2000);
}

void QtTray::setStatus(TrayStatus status) {
    const QIcon base = QApplication::windowIcon();
    if (status == TrayStatus::Normal) {
        icon_->setIcon(base);
        return;
    }
    // The program's icon with a dot in the corner: green, amber or red.
    const QColor colour = status == TrayStatus::Ok        ? QColor(0x2e, 0x9d, 0x3a)
                          : status == TrayStatus::Warning ? QColor(0xf0, 0xa2, 0x02)
                                                          : QColor(0xd3, 0x2f, 0x2f);
    QIcon marked;
    for (int size : {16, 22, 24, 32, 48, 64}) {
        QPixmap pixmap = base.pixmap(size, size);
        if (pixmap.isNull()) pixmap = QPixmap(size, size), pixmap.fill(Qt::transparent);
        QPainter p(&pixmap);
        p.setRenderHint(QPainter::Antialiasing);
        const int d = size / 2;
        p.setPen(QPen(Qt::white, qMax(1, size / 16)));
        p.setBrush(colour);
        p.drawEllipse(size - d - 1, size - d - 1, d, d);
        p.end();
        marked.addPixmap(pixmap);
    }
    icon_->setIcon(marked);
}

bool QtMessageBox::askYesNo(const QString& title, const QString& text) {
    return QMessageBox::question(nullptr, title, text, QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

void QtErrorDisplay::showError(const QString& text) {
    QMessageBox::critical(nullptr, QApplication::applicationDisplayName(), text);
}

Platform desktopPlatform(const QString& executable, const QStringList& restartArgs, std::shared_ptr<QtTray> tray) {
    Platform p = linux_platform::headlessPlatform(executable, restartArgs);
    p.tray = std::move(tray);
    p.messageBox = std::make_shared<QtMessageBox>();
    p.errors = std::make_shared<QtErrorDisplay>();
    p.instanceChannel = std::make_shared<linux_platform::LocalSocketChannel>();
    return p;
}

}  // namespace velorix::platform::gui
