#include "shell/SyncPeriod.h"

namespace velorix::shell {

PeriodStart SyncPeriodStart(const QDateTime& lastDelivered, const QDate& today) {
    const QDate monthStart(today.year(), today.month(), 1);
    const QDate last = lastDelivered.isValid() ? lastDelivered.date() : QDate();
    if (!last.isValid() || last >= monthStart) return {monthStart, {}, false};
    const QDate limit = today.addDays(-kMaxCatchUpDays);
    if (last < limit) return {limit, last, true};
    return {last, last, false};
}

bool CoversDue(const PeriodStart& due, const QDate& from, const QDate& to, const QDate& today) {
    return from <= due.start && to >= today;
}

}  // namespace velorix::shell
