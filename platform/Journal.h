#pragma once
// The journal as standard output: under systemd a service's stdout goes to the journal, which
// reads a "<N>" at the start of a line as its syslog priority. With it, `journalctl -p err` lists
// the failures.

#include <QByteArray>
#include <QString>

namespace velorix::platform {

// True when standard output is the journal's stream (JOURNAL_STREAM names its device and inode).
bool StdoutIsJournal();

// The syslog priority of a log-file entry by its tag: 3 for a failure ("erro", "falha"), 4 for a
// warning ("aviso"), 6 for the rest.
int JournalPriority(const QString& tag);

// The entry as the journal takes it: one "<N>[tag] text" line per line of `text`, control characters
// shown as escapes; the activity log's own lines ("log") without their tag, as they always reached stdout.
QByteArray JournalText(const QString& tag, const QString& text);

// Writes JournalText to standard output, flushed.
void WriteJournal(const QString& tag, const QString& text);

}  // namespace velorix::platform
