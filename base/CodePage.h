#pragma once
// Text from the shop's computer that may be in the old 8-bit code page (Windows-1252).

#include <QByteArrayView>
#include <QString>

namespace velorix::base {

// Windows-1252 as Windows itself reads it: the five bytes the code page leaves undefined (0x81,
// 0x8D, 0x8F, 0x90, 0x9D) become the control characters of the same number, so nothing is lost.
QString FromWindows1252(QByteArrayView bytes);

// Valid UTF-8 as such (a U+FEFF at the start included), anything else as Windows-1252.
QString FromUtf8OrWindows1252(QByteArrayView bytes);

}  // namespace velorix::base
