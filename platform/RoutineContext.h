#pragma once
// The little every routine of the modules needs of the shell: where its log lines go, and the
// clock and regional settings of the date-time texts in them.

#include "base/Formats.h"
#include "base/LogSink.h"
#include "platform/Platform.h"

#include <memory>

namespace velorix::platform {

struct RoutineContext {
    base::LogSink log;
    std::shared_ptr<Clock> clock;
    std::shared_ptr<Regional> regional;

    void write(const QString& line) const {
        if (log) log(line);
    }
    QDateTime now() const { return clock->now(); }
    base::RegionalSettings settings() const { return regional->settings(); }
    // The moment as "dd/mm/yyyy hh:mm:ss" with the regional separators (the form uploads' and the
    // document build's failure lines).
    QString stamp() const { return base::FormatDateTime("dd/mm/yyyy hh:mm:ss", now(), settings()); }
    // The moment in the regional short date and long time formats, as "date - time".
    QString shortStamp() const {
        const QDateTime t = now();
        const base::RegionalSettings rs = settings();
        return t.date().toString(rs.shortDateFormat) + " - " + t.time().toString(rs.longTimeFormat);
    }
};

}  // namespace velorix::platform
