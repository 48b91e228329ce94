#pragma once
// Where the program's own sync period starts. Normally on the first day of the month; when the
// last detail cycle that sent everything lies before that day, on the day of that cycle, so what
// was recorded after it (the evening of the month's last day, days spent offline) still reaches
// the panel.

#include <QDate>
#include <QDateTime>

namespace velorix {

// A catch-up goes back at most this many days; older records need "Enviar Completo".
inline constexpr int kMaxCatchUpDays = 366;

struct PeriodStart {
    QDate start;
    // The day of the last complete detail cycle when `start` catches up to it; invalid otherwise.
    QDate lastComplete;
    // The catch-up was cut at kMaxCatchUpDays: the days before `start` are not sent.
    bool capped = false;

    bool catchingUp() const { return lastComplete.isValid(); }
    bool operator==(const PeriodStart&) const = default;
};

// `lastCompleteDetailCycle` invalid (no status file, or no complete cycle yet): the month's first day.
PeriodStart SyncPeriodStart(const QDateTime& lastCompleteDetailCycle, const QDate& today);

}  // namespace velorix
