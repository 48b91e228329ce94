#pragma once
// What the program remembers of its own work between runs: per routine the last attempt, the last
// success with its record count and the last failure, and the latest cycle. Kept in a small JSON
// file beside the log, replaced whole on every save.

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <map>
#include <optional>

namespace velorix::base {

// How one run of a routine ended.
struct Outcome {
    bool ok = true;
    qint64 records = 0;  // rows sent, registers, orders, products...
    QString failure;     // the error, when not ok
};

struct RoutineStatus {
    QDateTime lastAttempt;
    QDateTime lastSuccess;
    qint64 records = 0;  // of the last success
    QDateTime lastFailureAt;
    QString lastFailure;
    // Set while the routine has failed since its last success: the first failure of the run.
    QDateTime failingSince;
    // A list with a sync period: the start of the last cycle that delivered it over a period
    // covering everything it owed (a narrower period picked by hand does not count).
    QDateTime lastDelivered;

    bool failing() const { return failingSince.isValid(); }
};

struct CycleRecord {
    QDateTime start, end;
    QString mode;        // "resumo" (summary-document mode) or "detalhado"
    QStringList failed;  // routines that failed in it
};

class SyncStatus {
public:
    // A missing or unreadable file gives an empty status (nothing recorded yet).
    static SyncStatus load(const QString& path);
    // Writes the whole file to a temporary one and renames it over the old: a crash leaves the old
    // status or the new one. False when it could not be written.
    bool save(const QString& path, QString* error = nullptr) const;

    void record(const QString& routine, const QDateTime& when, const Outcome& outcome);
    const std::map<QString, RoutineStatus>& routines() const { return routines_; }
    const RoutineStatus* routine(const QString& name) const;

    // The list's upload in the cycle started at `when` covered everything it owed.
    void recordDelivered(const QString& routine, const QDateTime& when) { routines_[routine].lastDelivered = when; }
    // The list's own lastDelivered; before it has one, lastCompleteDetailCycle.
    QDateTime lastDelivered(const QString& routine) const;

    void setLastCycle(const CycleRecord& c) { lastCycle_ = c; }
    const std::optional<CycleRecord>& lastCycle() const { return lastCycle_; }

    // Kept by earlier versions, which caught every list up together: the start of the last
    // detail-mode cycle in which every upload succeeded. Read and written back, never moved: it
    // stands for each list's delivery until the list has one of its own.
    QDateTime lastCompleteDetailCycle;

private:
    std::map<QString, RoutineStatus> routines_;
    std::optional<CycleRecord> lastCycle_;
};

}  // namespace velorix::base
