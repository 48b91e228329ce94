#pragma once
// Text on its way out of the program (the log file, the terminal, the status lines) comes partly
// from outside: the panel's answers, the ERP's texts, the servers' messages. None of it may move
// the terminal's cursor, retitle it, hide a line or forge one.

#include <QString>

namespace velorix::base {

// Control characters other than the tab and the line breaks (LF, CRLF), DEL, the C1 controls and
// the Unicode line and paragraph separators as visible escapes: "\x1b", "\r", "\x7f", "\u0085",
// "\u2028". Ordinary text comes back as it is.
QString VisibleText(const QString& text);

// True when `text` holds a C0 control character (the tab and the line breaks included), DEL or a
// Unicode line or paragraph separator: never part of a valid setting. The C1 range is left alone:
// the old code page's undefined bytes read as those characters and are written back unchanged.
bool HasControlCharacters(const QString& text);

// A panel's answer as a log line shows it: visible, and when longer than 200 characters its first
// 200 followed by its size, so a huge answer costs one short line.
QString AnswerExcerpt(const QString& answer);

}  // namespace velorix::base
