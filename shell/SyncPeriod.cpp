#include "shell/SyncPeriod.h"

namespace velorix {

PeriodStart SyncPeriodStart(const QDateTime& lastCompleteDetailCycle, const QDate& today) {
    const QDate monthStart(today.year(), today.month(), 1);
    const QDate last = lastCompleteDetailCycle.isValid() ? lastCompleteDetailCycle.date() : QDate();
    if (!last.isValid() || last >= monthStart) return {monthStart, {}, false};
    const QDate limit = today.addDays(-kMaxCatchUpDays);
    if (last < limit) return {limit, last, true};
    return {last, last, false};
}

}  // namespace velorix
