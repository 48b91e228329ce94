#pragma once
// Where a list's sync period starts. Normally on the first day of the month; when the list's last
// delivered upload lies before that day, on the day of that upload, so what was recorded after it
// (the evening of the month's last day, days spent offline, days its endpoint failed) still
// reaches the panel. Each list keeps its own start: one failing list never widens another's.

#include <QDate>
#include <QDateTime>

namespace velorix::shell {

// A catch-up goes back at most this many days; older records need "Enviar Completo".
inline constexpr int kMaxCatchUpDays = 366;

struct PeriodStart {
    QDate start;
    // The day of the list's last delivered upload when `start` catches up to it; invalid otherwise.
    QDate lastDelivered;
    // The catch-up was cut at kMaxCatchUpDays: the days before `start` are not sent.
    bool capped = false;

    bool catchingUp() const { return lastDelivered.isValid(); }
    bool operator==(const PeriodStart&) const = default;
};

// `lastDelivered` invalid (no status file, or never delivered): the month's first day.
PeriodStart SyncPeriodStart(const QDateTime& lastDelivered, const QDate& today);

// Whether an upload over `from`..`to` (whole days), run on `today`, sent everything `due` owed:
// only then may the list's start move on.
bool CoversDue(const PeriodStart& due, const QDate& from, const QDate& to, const QDate& today);

}  // namespace velorix::shell
