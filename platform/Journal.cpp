#include "platform/Journal.h"

#include "base/VisibleText.h"

#include <QRegularExpression>

#include <cstdio>
#include <sys/stat.h>

namespace velorix::platform {

bool StdoutIsJournal() {
    const QByteArray stream = qgetenv("JOURNAL_STREAM");
    if (stream.isEmpty()) return false;
    // "device:inode" of the journal's socket; stdout redirected elsewhere by the user no longer matches.
    const QList<QByteArray> parts = stream.split(':');
    struct stat st {};
    if (parts.size() != 2 || ::fstat(1, &st) != 0) return false;
    bool okDev = false, okIno = false;
    const qulonglong dev = parts[0].toULongLong(&okDev), ino = parts[1].toULongLong(&okIno);
    return okDev && okIno && dev == qulonglong(st.st_dev) && ino == qulonglong(st.st_ino);
}

int JournalPriority(const QString& tag) {
    if (tag == QLatin1String("erro") || tag == QLatin1String("falha")) return 3;
    if (tag == QLatin1String("aviso")) return 4;
    return 6;
}

QByteArray JournalText(const QString& tag, const QString& text) {
    static const QRegularExpression breaks(QStringLiteral("\r\n|\n|\r"));
    const QString head = QStringLiteral("<%1>").arg(JournalPriority(tag)) +
                         (tag == QLatin1String("log") ? QString() : "[" + tag + "] ");
    QByteArray out;
    for (const QString& line : text.split(breaks, Qt::SkipEmptyParts))
        out += (head + base::VisibleText(line)).toUtf8() + '\n';
    return out;
}

void WriteJournal(const QString& tag, const QString& text) {
    const QByteArray bytes = JournalText(tag, text);
    if (bytes.isEmpty()) return;
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    std::fflush(stdout);
}

}  // namespace velorix::platform
