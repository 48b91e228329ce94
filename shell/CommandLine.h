#pragma once
// The command line: its options and help (in Portuguese), its exit statuses, and the start of
// every mode that takes the single-instance lock.

#include "platform/Platform.h"

#include <QCommandLineParser>
#include <QString>
#include <QStringList>
#include <cstdio>

namespace velorix::shell {

// The exit statuses are a contract (README's command table, the man page, the user unit's
// RestartPreventExitStatus=).
namespace exit_status {
inline constexpr int Ok = 0;
inline constexpr int Failed = 1;           // the work failed, or the command line is wrong
inline constexpr int NothingRecorded = 2;  // --status: no cycle recorded yet
inline constexpr int AlreadyRunning = 3;   // another copy holds the single-instance lock
inline constexpr int AutoSyncOff = 4;      // --headless with automatic sync off (app.ini ligado)
}  // namespace exit_status

// Every option of the program, with its Portuguese help.
void AddOptions(QCommandLineParser& parser);

// Parses `arguments` (the program's name first). Empty when they are fine, otherwise the
// parser's complaint in Portuguese with where to look.
QString ParseArguments(QCommandLineParser& parser, const QStringList& arguments);

// What --help prints: usage, description and the options, in Portuguese.
QString HelpText();

// One line on `out`, with control characters of outside text shown as escapes.
void PrintLine(FILE* out, const QString& line);

// What a copy refused by the single-instance lock says: who holds it and what to do.
QString AlreadyRunningMessage(qint64 pid);

// What --headless says when automatic sync is off, naming the key and the file to change.
QString AutoSyncOffMessage(const QString& appIniPath);

// Takes the single-instance lock before the ERP, the log file or the status file are touched.
// False when another copy holds it: the message is on stderr, and with `askForWindow` the running
// copy was asked for its window.
bool TakeInstanceLock(platform::Platform& platform, bool askForWindow);

}  // namespace velorix::shell
