#pragma once
// The computer's regional settings, as the date and number texts use them.

#include <QChar>
#include <QString>

namespace velorix::base {

struct RegionalSettings {
    QChar dateSeparator = '/';
    QChar timeSeparator = ':';
    QChar decimalSeparator = ',';
    QString shortDateFormat = "dd/MM/yyyy";  // Qt pattern
    QString longTimeFormat = "HH:mm:ss";     // Qt pattern
};

}  // namespace velorix::base
