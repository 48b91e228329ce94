#pragma once

#include <QString>
#include <functional>

namespace velorix::base {

// Where a routine's activity-log lines go (the window's log, and what else the shell ties to it).
using LogSink = std::function<void(const QString& line)>;

}  // namespace velorix::base
