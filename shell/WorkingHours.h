#pragma once
// The hours automatic cycles run in, what the program says outside them, and when the next
// cycle comes.

#include "base/SyncStatus.h"

#include <QDateTime>
#include <QString>
#include <optional>

namespace velorix::shell {

// Automatic cycles run from 07:00 to 21:59; a tick outside those hours only re-arms the countdown.
inline constexpr int kFirstSyncHour = 7;
inline constexpr int kEndSyncHour = 22;
bool InWorkingHours(const QDateTime& t);

// The first automatic cycle that runs: ticks come every `intervalSeconds` from `firstTick` on,
// and those outside working hours do nothing.
QDateTime NextCycleTime(const QDateTime& firstTick, qint64 intervalSeconds);

// The line logged once per stretch outside working hours ("fora do horário ...").
QString OffHoursLine();

// Tells once per evening: the first tick outside working hours gives the line, later ones
// nothing until a tick inside them again.
class OffHoursNotice {
public:
    std::optional<QString> tick(const QDateTime& now);

private:
    bool told_ = false;
};

// The status's line about the next automatic cycle: the time the running program armed, or none.
QString NextCycleLine(const base::SyncStatus& status);
// --status's warning when the armed time has passed by more than a minute (the program stopped
// without saying so), else empty.
QString OverdueCycleWarning(const base::SyncStatus& status, const QDateTime& now);

}  // namespace velorix::shell
