#include "base/VisibleText.h"

namespace velorix::base {

namespace {

bool escaped(char16_t c) {
    return c < 0x20 || c == 0x7f || (c >= 0x80 && c <= 0x9f) || c == 0x2028 || c == 0x2029;
}

}  // namespace

QString VisibleText(const QString& text) {
    qsizetype i = 0;
    const qsizetype n = text.size();
    const auto kept = [&](qsizetype at) {
        const char16_t c = text[at].unicode();
        if (!escaped(c) || c == u'\t' || c == u'\n') return true;
        return c == u'\r' && at + 1 < n && text[at + 1] == u'\n';
    };
    while (i < n && kept(i)) ++i;
    if (i == n) return text;
    QString out = text.left(i);
    out.reserve(n + 16);
    for (; i < n; ++i) {
        const char16_t c = text[i].unicode();
        if (kept(i)) {
            out += QChar(c);
        } else if (c == u'\r') {
            out += QLatin1String("\\r");
        } else if (c < 0x80) {
            out += QStringLiteral("\\x%1").arg(unsigned(c), 2, 16, QLatin1Char('0'));
        } else {
            out += QStringLiteral("\\u%1").arg(unsigned(c), 4, 16, QLatin1Char('0'));
        }
    }
    return out;
}

bool HasControlCharacters(const QString& text) {
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u < 0x20 || u == 0x7f || u == 0x2028 || u == 0x2029) return true;
    }
    return false;
}

QString AnswerExcerpt(const QString& answer) {
    constexpr qsizetype kShown = 200;
    if (answer.size() <= kShown) return VisibleText(answer);
    return VisibleText(answer.left(kShown)) +
           QStringLiteral("... (resposta de %1 caracteres, cortada)").arg(answer.size());
}

}  // namespace velorix::base
