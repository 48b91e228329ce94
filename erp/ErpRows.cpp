#include "erp/ErpRows.h"

#include "erp/NoneText.h"

#include <QDateTime>
#include <QFile>
#include <QSqlQuery>

namespace velorix::erp {

namespace {

constexpr int kSqlText = 452;  // Firebird's CHAR; bit 0 only marks a nullable column

QString serverText(const QSqlError& e) {
    const QString db = e.databaseText().trimmed();
    if (!db.isEmpty()) return db;
    const QString t = e.text().trimmed();
    return t.isEmpty() ? QStringLiteral("Unknown database error") : t;
}

bool isIdentStart(QChar c) { return c.isLetter() || c == QLatin1Char('_'); }
bool isIdentChar(QChar c) { return c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('$'); }

// Copies `text`, writing each parameter marker ("?" or ":name", outside literals, quoted names
// and comments) as what `marker(index, name)` gives; `name` is empty for "?".
template <typename F>
QString rewriteMarkers(const QString& text, F marker) {
    QString out;
    out.reserve(text.size());
    int n = 0;
    const qsizetype len = text.size();
    for (qsizetype i = 0; i < len;) {
        const QChar c = text[i];
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            // '' inside a literal closes and reopens it, which copies it unchanged
            qsizetype end = text.indexOf(c, i + 1);
            if (end < 0) end = len - 1;
            out += text.mid(i, end - i + 1);
            i = end + 1;
        } else if (c == QLatin1Char('-') && i + 1 < len && text[i + 1] == QLatin1Char('-')) {
            qsizetype end = text.indexOf(QLatin1Char('\n'), i);
            if (end < 0) end = len;
            out += text.mid(i, end - i);
            i = end;
        } else if (c == QLatin1Char('/') && i + 1 < len && text[i + 1] == QLatin1Char('*')) {
            qsizetype end = text.indexOf(QStringLiteral("*/"), i + 2);
            end = end < 0 ? len : end + 2;
            out += text.mid(i, end - i);
            i = end;
        } else if (c == QLatin1Char('?')) {
            out += marker(n++, QString());
            ++i;
        } else if (c == QLatin1Char(':') && i + 1 < len && isIdentStart(text[i + 1])) {
            qsizetype end = i + 2;
            while (end < len && isIdentChar(text[end])) ++end;
            out += marker(n++, text.mid(i + 1, end - i - 1));
            i = end;
        } else {
            out += c;
            ++i;
        }
    }
    return out;
}

QString sqlLiteral(const QVariant& v) {
    if (!v.isValid() || v.isNull()) return QStringLiteral("NULL");
    switch (v.typeId()) {
        case QMetaType::QDate: return QStringLiteral("DATE '%1'").arg(v.toDate().toString(Qt::ISODate));
        case QMetaType::QDateTime:
            return QStringLiteral("TIMESTAMP '%1'")
                .arg(v.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")));
        case QMetaType::Int:
        case QMetaType::LongLong:
        case QMetaType::UInt:
        case QMetaType::ULongLong:
        case QMetaType::Double: return v.toString();
        default:
            return QLatin1Char('\'') + v.toString().replace(QLatin1Char('\''), QStringLiteral("''")) +
                   QLatin1Char('\'');
    }
}

}  // namespace

// ---- DbError

DbError::DbError(const QSqlError& e)
    : std::runtime_error(serverText(e).toStdString()), fromDriver_(true), report_(e.text()) {}

QString DbError::report() const { return fromDriver_ ? report_ : QString::fromUtf8(what()); }

QString DbError::oneLine() const {
    if (!fromDriver_) return QString::fromUtf8(what());
    // The server's status vector comes in several lines; some failures (a statement on a closed
    // connection) carry no text at all.
    QString text = report_.trimmed();
    if (text.isEmpty()) return QStringLiteral("ERP database error");
    text.replace(QLatin1String("\r\n"), QLatin1String(" ")).replace(QLatin1Char('\n'), QLatin1Char(' '));
    return text.replace(QLatin1Char('\r'), QLatin1Char(' '));
}

void requireOpen(const QSqlDatabase& db) {
    if (db.isOpen()) return;
    const QString why = db.lastError().type() == QSqlError::NoError ? QString() : serverText(db.lastError());
    throw DbError((why.isEmpty() ? QStringLiteral("ERP database connection is not open")
                                 : QStringLiteral("ERP database connection is not open: ") + why)
                      .toStdString());
}

void TraceErpStatement(const QString& text, const ErpParam& param) {
    static const QByteArray path = qgetenv("VELORIX_TRACE_SQL");
    if (path.isEmpty()) return;
    QString statement = rewriteMarkers(text, [&](int i, const QString& name) { return sqlLiteral(param(i, name)); });
    statement = statement.trimmed();
    while (statement.endsWith(QLatin1Char(';'))) statement.chop(1);
    QFile f(QString::fromLocal8Bit(path));
    if (f.open(QIODevice::Append)) f.write(statement.toUtf8() + ";\n");
}

QString PositionalText(const QString& text, QStringList* names) {
    return rewriteMarkers(text, [names](int, const QString& name) {
        if (names) names->append(name);
        return QStringLiteral("?");
    });
}

bool IsCharColumn(const QSqlField& field) { return (field.typeID() & ~1) == kSqlText; }

QString TrimCharPadding(QString text) {
    qsizetype e = text.size();
    while (e > 0 && text[e - 1] == QLatin1Char(' ')) --e;
    text.truncate(e);
    return text;
}

// ---- ErpRows

ErpRows::ErpRows(QSqlDatabase db) : db_(std::move(db)) {}

ErpRows::~ErpRows() { close(); }

void ErpRows::close() {
    // Destroying the driver's result commits the statement's own transaction; finish() would not.
    q_.reset();
    fetchedMode_ = false;
    fetchedRecord_ = QSqlRecord();
    fetched_.clear();
    current_.clear();
}

void ErpRows::open(const QString& text, const ErpParam& param) {
    close();
    requireOpen(db_);
    QStringList names;
    const QString positional = PositionalText(text, &names);
    std::vector<QVariant> params;
    params.reserve(size_t(names.size()));
    for (int i = 0; i < names.size(); ++i) params.push_back(param ? param(i, names[i]) : QVariant());
    try {
        q_ = std::make_unique<QSqlQuery>(db_);
        q_->setForwardOnly(true);
        if (!q_->prepare(positional)) throw DbError(q_->lastError());
        if (HasNoneTextColumn(*q_)) {
            // The prepared statement's transaction ends before the client library starts its own.
            q_.reset();
            FetchedRows f = FetchDecodingNoneText(db_, positional, params);
            fetchedRecord_ = std::move(f.record);
            fetched_.assign(std::make_move_iterator(f.rows.begin()), std::make_move_iterator(f.rows.end()));
            fetchedMode_ = true;
        } else {
            for (size_t i = 0; i < params.size(); ++i) q_->bindValue(int(i), params[i]);
            if (!q_->exec()) throw DbError(q_->lastError());
        }
    } catch (...) {
        close();
        throw;
    }
    TraceErpStatement(text, [&params](int i, const QString&) { return params[size_t(i)]; });
}

QSqlRecord ErpRows::record() const {
    if (fetchedMode_) return fetchedRecord_;
    return q_ ? q_->record() : QSqlRecord();
}

bool ErpRows::next() {
    if (fetchedMode_) {
        if (fetched_.empty()) return false;
        current_ = std::move(fetched_.front());
        fetched_.pop_front();
        return true;
    }
    if (!q_) return false;
    if (q_->next()) return true;
    const QSqlError err = q_->lastError();
    q_.reset();
    if (err.type() != QSqlError::NoError) throw DbError(err);
    return false;
}

QVariant ErpRows::value(int column) const {
    if (fetchedMode_) return current_[size_t(column)];
    return q_ ? q_->value(column) : QVariant();
}

}  // namespace velorix::erp
