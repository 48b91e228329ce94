#include "shell/Controls.h"

namespace velorix::shell {

QStringList TMemo::lines() const {
    QStringList out;
    const QString& t = Text;
    QString cur;
    for (qsizetype i = 0; i < t.size(); ++i) {
        const QChar c = t[i];
        if (c == '\r' || c == '\n') {
            out << cur;
            cur.clear();
            if (c == '\r' && i + 1 < t.size() && t[i + 1] == '\n') ++i;
        } else {
            cur += c;
        }
    }
    if (!cur.isEmpty()) out << cur;
    return out;
}

void TMemo::add(const QString& line) {
    if (!Text.isEmpty() && !Text.endsWith('\n') && !Text.endsWith('\r')) Text += "\r\n";
    Text += line + "\r\n";
    if (maxLines <= 0) return;
    // Line breaks as lines() counts them; the oldest lines go.
    qsizetype breaks = 0;
    for (qsizetype i = 0; i < Text.size(); ++i) {
        if (Text[i] == '\n' || (Text[i] == '\r' && (i + 1 >= Text.size() || Text[i + 1] != '\n'))) ++breaks;
    }
    qsizetype excess = breaks - maxLines;
    if (excess <= 0) return;
    qsizetype cut = 0;
    while (excess > 0 && cut < Text.size()) {
        if (Text[cut] == '\n' || (Text[cut] == '\r' && (cut + 1 >= Text.size() || Text[cut + 1] != '\n'))) --excess;
        ++cut;
    }
    Text.remove(0, cut);
}

}  // namespace velorix::shell
