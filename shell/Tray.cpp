// The tray icon, its menu and the window's hiding and showing.
#include "shell/Principal.h"

#include "base/WindowEvents.h"

namespace velorix::shell {

void TForm1::hideToTray() {
    // Without a tray a hidden window could only come back at the next logon.
    Visible = !platform_.tray->available();
    Minimized = true;
    platform_.tray->setVisible(true);
}

void TForm1::requestWindowState() {
    if (!starting_) emit windowStateRequested();
}

void TForm1::ApplicationEvents1Minimize() {
    if (ligado == "S") {
        hideToTray();
        balloon(balloonText);
        mensagens("Velorix - SINCRONIZADOR");
        requestWindowState();
        changed();
    } else {
        // With automatic sync off there is nothing to stay for.
        requestTermination();
    }
}

void TForm1::btFecharClick() {
    hideToTray();
    requestWindowState();
    changed();
}

void TForm1::TrayIcon1DblClick() {
    platform_.tray->setVisible(false);
    Visible = true;
    Minimized = false;
    guarded([&] { FormShow(); });
    requestWindowState();
    changed();
}

void TForm1::ShowApplication() {
    platform_.tray->setVisible(false);
    Visible = true;
    Minimized = false;
    guarded([&] { FormShow(); });
    requestWindowState();
    ChangeStatusWindow();
}

void TForm1::ChangeStatusWindow() {
    SairdaAplicao1Caption = Visible ? QStringLiteral("Minimizar para a bandeja") : QStringLiteral("Sair da Aplicação");
    changed();
    base::ProcessWindowEvents();
}

void TForm1::RestaurarAplicao1Click() {
    base::ProcessWindowEvents();
    ShowApplication();
}

void TForm1::SairdaAplicao1Click() { Close(); }

void TForm1::Close() {
    FormClose();
    emit closeRequested();
    requestTermination();
}

void TForm1::ForaFechamento1Click() {
    Timer1.stop();
    requestTermination();
}

void TForm1::anotherCopyStarted() {
    if (platform_.tray->available()) {
        logFile("janela", QStringLiteral("Outra cópia do programa foi aberta; esta continua na bandeja."));
        return;
    }
    logFile("janela", QStringLiteral("Outra cópia do programa foi aberta; a janela desta foi mostrada."));
    Visible = true;
    Minimized = false;
    guarded([&] { FormShow(); });
    requestWindowState();
    changed();
}

}  // namespace velorix::shell
