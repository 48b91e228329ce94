#include "shell/WorkingHours.h"

#include "base/Formats.h"
#include "base/PrivateFiles.h"
#include "shell/Principal.h"
#include "shell/Status.h"

namespace velorix::shell {

bool InWorkingHours(const QDateTime& t) {
    const int hour = t.time().hour();
    return hour >= kFirstSyncHour && hour < kEndSyncHour;
}

QDateTime NextCycleTime(const QDateTime& firstTick, qint64 intervalSeconds) {
    if (InWorkingHours(firstTick) || intervalSeconds <= 0) return firstTick;
    QDate day = firstTick.date();
    if (firstTick.time().hour() >= kEndSyncHour) day = day.addDays(1);
    const QDateTime opening(day, QTime(kFirstSyncHour, 0));
    const qint64 gap = firstTick.secsTo(opening);
    return firstTick.addSecs((gap + intervalSeconds - 1) / intervalSeconds * intervalSeconds);
}

QString OffHoursLine() {
    return QStringLiteral("fora do horário de sincronização (%1:00 às %2:00); próximo ciclo às %1:00")
        .arg(kFirstSyncHour, 2, 10, QLatin1Char('0'))
        .arg(kEndSyncHour, 2, 10, QLatin1Char('0'));
}

std::optional<QString> OffHoursNotice::tick(const QDateTime& now) {
    if (InWorkingHours(now)) {
        told_ = false;
        return std::nullopt;
    }
    if (told_) return std::nullopt;
    told_ = true;
    return OffHoursLine();
}

QString NextCycleLine(const base::SyncStatus& status) {
    if (!status.nextCycle.isValid())
        return QStringLiteral("Próximo ciclo: nenhum agendado (a sincronização automática só roda com ligado=S no "
                              "app.ini e o programa em execução)");
    return QStringLiteral("Próximo ciclo: %1").arg(status.nextCycle.toString(QStringLiteral("dd/MM/yyyy HH:mm")));
}

QString OverdueCycleWarning(const base::SyncStatus& status, const QDateTime& now) {
    if (!status.nextCycle.isValid() || status.nextCycle.secsTo(now) <= 60) return {};
    return QStringLiteral("Aviso: o ciclo previsto para %1 não aconteceu: o programa não está rodando? Confira "
                          "com systemctl --user status velorix (o serviço) ou o ícone na bandeja.")
        .arg(status.nextCycle.toString(QStringLiteral("dd/MM/yyyy HH:mm")));
}

void TForm1::noteNextCycle() {
    const QDateTime next =
        Timer1.isActive()
            ? NextCycleTime(platform_.clock->now().addSecs(FTimeRemaining), base::CountdownSeconds(editMinutos.Text))
            : QDateTime();
    if (next == syncStatus.nextCycle) return;
    syncStatus.nextCycle = next;
    // The file and the Status tab; the tray follows the work, not the countdown.
    if (const QString path = statusFilePath(); !path.isEmpty()) {
        QString error;
        if (!base::MakePrivateDir(options_.stateDir) || !syncStatus.save(path, &error)) logFile("erro", error);
    }
    StatusLines = StatusReport(syncStatus, logFilePath());
    changed();
}

}  // namespace velorix::shell
