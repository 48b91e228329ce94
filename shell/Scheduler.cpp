// Automatic sync: the countdown, the working hours and the on/off buttons.
#include "base/Formats.h"
#include "shell/Principal.h"
#include "uploads/DetailUploads.h"

#include "base/WindowEvents.h"
#include <algorithm>
#include <optional>

namespace velorix::shell {

void TForm1::Timer1Timer() {
    FTimeRemaining = FTimeRemaining - 1;
    // %.2d of a negative number keeps the sign: -1 s shows 00:-01
    lbcontagem.Caption = QString::asprintf("Próxima  em: %.2d:%.2d", FTimeRemaining / 60, FTimeRemaining % 60);
    changed();
    base::ProcessWindowEvents();
    // The hour is taken before the work, so a long cycle cannot move the next decision.
    const QDateTime now = platform_.clock->now();
    if (FTimeRemaining > 0) return;

    std::optional<QString> escaped;
    try {
        Timer1.stop();
        if (const auto offHours = offHours_.tick(now)) log(*offHours);
        if (InWorkingHours(now)) {
            const JobScope job(*this, QStringLiteral("Sincronizando"));
            if (chkEstoqueGeral.Checked || chkVendasApp.Checked) cxBtn_syncClick();
            if (chkCatalogo.Checked) {
                ensureErp();
                // A failing watch escapes here, so no push on this tick.
                Buscar_catalogo();
                enviarprodutos();
            }
        }
    } catch (const std::exception& e) {
        escaped = QString::fromUtf8(e.what());
    } catch (...) {
        escaped = QStringLiteral("Unknown error");
    }
    // The countdown is re-armed whatever happened above, before the error is shown.
    Timer1.start();
    FTimeRemaining = base::CountdownSeconds(editMinutos.Text);
    armSyncPeriod();
    noteNextCycle();
    changed();
    // Deliberate: the timer runs on while the box is open; a tick failing again meanwhile does not
    // open a second box over the first, or an unattended program would pile them up without end.
    if (escaped && !errorBoxOpen_) {
        errorBoxOpen_ = true;
        struct Reset {
            bool& open;
            ~Reset() { open = false; }
        } reset{errorBoxOpen_};
        showError(*escaped);
    }
}

void TForm1::armSyncPeriod() {
    const QDateTime now = platform_.clock->now();
    QDate start(now.date().year(), now.date().month(), 1);
    for (uploads::DetailRoutineId id : periodListsInUse()) {
        const QString list = uploads::StatusName(uploads::DetailRoutineOf(id));
        start = std::min(start, SyncPeriodStart(syncStatus.lastDelivered(list), now.date()).start);
    }
    armedStart_ = start;
    MaskInicio.Date = QDateTime(start, QTime(0, 0));
    MaskFim.Date = now;
}

void TForm1::btn_ligarClick() {
    salvaConfiguracoes("S");
    // Takes effect at the next start: the countdown and `ligado` stay as they are.
    btnDesligar.Visible = true;
    changed();
}

void TForm1::btnDesligarClick() {
    salvaConfiguracoes("N");
    const QString question = QStringLiteral("tudo certo! Deseja reiniciar o aplicativo?");
    logFile("pergunta", question);
    const bool restart = platform_.messageBox->askYesNo(Caption, question);
    logFile("resposta", restart ? QStringLiteral("Sim") : QStringLiteral("Não"));
    if (restart) {
        // The new copy must find the single-instance lock free, or it would quit at once.
        platform_.singleInstance->release();
        // Closed before the new copy listens in its place, or closing later would take its socket.
        if (platform_.instanceChannel) platform_.instanceChannel->close();
        platform_.launcher->restartSelf();
    }
    Close();
}

}  // namespace velorix::shell
