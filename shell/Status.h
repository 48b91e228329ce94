#pragma once
// The status as a person reads it: `velorix --status`, the window's "Status" tab and the tray's
// tool tip and icon.

#include "base/SyncStatus.h"
#include "platform/Platform.h"

#include <QString>
#include <QStringList>

namespace velorix::shell {

// Every routine the status shows, in the order of the table: the summary upload, the detail
// uploads by their address names, the store's order watch and stock push.
const QStringList& StatusRoutines();

// One line per routine, then where the log file is.
QStringList StatusReport(const base::SyncStatus& status, const QString& logPath);

// 0: the latest cycle (and the store's latest work) had no failure; 1: something failed;
// 2: nothing was ever recorded.
int StatusExitCode(const base::SyncStatus& status);

// The routines that failed in the latest cycle or the store's latest work.
QStringList FailedNow(const base::SyncStatus& status);

// The tray's fixed tool tip, the first line of TrayToolTip.
inline constexpr const char* kTrayTitle = "Velorix - Sincronizador";

// kTrayTitle, then the status on a second line: "Sincronizado às 14:32" / "2 envios falharam
// (14:32)"; kTrayTitle alone when nothing was recorded yet.
QString TrayToolTip(const base::SyncStatus& status);
platform::TrayStatus TrayState(const base::SyncStatus& status);

}  // namespace velorix::shell
