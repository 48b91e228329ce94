#pragma once
// Where the program keeps what it writes for itself: the log files and the status file.

#include <QString>

namespace velorix::base {

// `<dir>/log` when the command line named a settings directory (`--dir <dir>`), otherwise
// $XDG_STATE_HOME/velorix (~/.local/state/velorix by default). `commandLineDir` is empty when no
// --dir was given.
QString StateDirectory(const QString& commandLineDir);

// The files in it.
inline constexpr const char* kLogFileName = "velorix.log";        // rotated as velorix.1.log, velorix.2.log...
inline constexpr const char* kStatusFileName = "status.json";

}  // namespace velorix::base
