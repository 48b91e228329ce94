#include "erp/ErpQuery.h"

#include <QSqlField>

#include <cmath>

namespace velorix::erp {

namespace {

constexpr int kMaxCachedLayouts = 128;

[[noreturn]] void fail(const QString& text) { throw DbError(text.toStdString()); }

}  // namespace

QDateTime zeroDateTime() { return QDateTime(QDate(1899, 12, 30), QTime(0, 0)); }

// ---- ErpField

bool ErpField::isNull() const {
    if (!value_.isValid() || value_.isNull()) return true;
    switch (value_.typeId()) {
        case QMetaType::QDate: return !value_.toDate().isValid();
        case QMetaType::QTime: return !value_.toTime().isValid();
        case QMetaType::QDateTime: return !value_.toDateTime().isValid();
        default: return false;
    }
}

double ErpField::asFloat() const {
    if (isNull()) return 0;
    switch (value_.typeId()) {
        case QMetaType::QString: return asString().toDouble();
        case QMetaType::QDate:
        case QMetaType::QTime:
        case QMetaType::QDateTime: {
            // days since the zero date, the fraction being the time of day
            const QDateTime dt = asDateTime();
            return double(zeroDateTime().date().daysTo(dt.date())) + dt.time().msecsSinceStartOfDay() / 86400000.0;
        }
        default: return value_.toDouble();
    }
}

qint64 ErpField::asInteger() const {
    if (isNull()) return 0;
    switch (value_.typeId()) {
        case QMetaType::Double:
        case QMetaType::Float: return std::llround(value_.toDouble());
        case QMetaType::QString: {
            bool ok = false;
            const qint64 v = asString().toLongLong(&ok);
            return ok ? v : std::llround(asString().toDouble());
        }
        default: return value_.toLongLong();
    }
}

QString ErpField::asString() const {
    if (isNull()) return {};
    switch (value_.typeId()) {
        case QMetaType::QString: {
            return isChar_ ? TrimCharPadding(value_.toString()) : value_.toString();
        }
        case QMetaType::Double:
        case QMetaType::Float: return QString::number(value_.toDouble(), 'g', 15);
        case QMetaType::QDate: return value_.toDate().toString(Qt::ISODate);
        case QMetaType::QTime: return value_.toTime().toString(QStringLiteral("HH:mm:ss"));
        case QMetaType::QDateTime: return value_.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        default: return value_.toString();
    }
}

QDateTime ErpField::asDateTime() const {
    if (isNull()) return zeroDateTime();
    switch (value_.typeId()) {
        case QMetaType::QDate: return QDateTime(value_.toDate(), QTime(0, 0));
        case QMetaType::QTime: return QDateTime(zeroDateTime().date(), value_.toTime());
        case QMetaType::QDateTime: return value_.toDateTime();
        default: {
            const QDateTime dt = value_.toDateTime();
            return dt.isValid() ? dt : zeroDateTime();
        }
    }
}

// ---- ErpQuery

ErpQuery::ErpQuery(QSqlDatabase db) : db_(db), rows_(std::move(db)) {}

ErpQuery::~ErpQuery() { close(); }

void ErpQuery::close() {
    rows_.close();
    active_ = false;
    eof_ = true;
    hasRow_ = false;
    hasAhead_ = false;
    row_.clear();
    ahead_.clear();
    record_ = QSqlRecord();
}

void ErpQuery::clearSql() { setSql(QString()); }

void ErpQuery::setSql(const QString& text) {
    close();
    sql_ = text;
    QStringList names;
    PositionalText(sql_, &names);
    params_.assign(size_t(names.size()), QVariant());
}

void ErpQuery::addSql(const QString& line) {
    if (sql_.isEmpty()) {
        setSql(line);
    } else {
        setSql(sql_ + QLatin1Char('\n') + line);
    }
}

void ErpQuery::setParamDate(int index, const QDate& date) { setParam(index, QVariant(date)); }

void ErpQuery::setParam(int index, const QVariant& value) {
    if (index < 0 || index >= paramCount())
        throw std::out_of_range("parameter " + std::to_string(index) + " not in the statement");
    params_[size_t(index)] = value;
}

const QSqlRecord& ErpQuery::recordFor(const QString& text) {
    auto it = records_.constFind(text);
    if (it != records_.constEnd()) return *it;
    if (records_.size() >= kMaxCachedLayouts) records_.clear();
    return *records_.insert(text, rows_.record());
}

void ErpQuery::open() {
    close();
    if (sql_.trimmed().isEmpty()) fail(QStringLiteral("Statement text is empty"));
    try {
        rows_.open(sql_, [this](int i, const QString&) { return params_[size_t(i)]; });
        // Rows read whole come with their layout; the driver's is asked once per text.
        record_ = rows_.fetchedWhole() ? rows_.record() : recordFor(sql_);
        active_ = true;
        hasRow_ = fetch(row_);
        eof_ = !hasRow_;
        if (hasRow_) hasAhead_ = fetch(ahead_);
    } catch (...) {
        close();
        throw;
    }
}

bool ErpQuery::fetch(std::vector<QVariant>& row) {
    if (!rows_.next()) return false;
    const int n = record_.count();
    row.resize(size_t(n));
    for (int i = 0; i < n; ++i) row[size_t(i)] = rows_.value(i);
    return true;
}

void ErpQuery::next() {
    if (!active_ || eof_) return;
    if (!hasAhead_) {
        eof_ = true;
        return;
    }
    row_.swap(ahead_);
    hasAhead_ = false;
    hasAhead_ = fetch(ahead_);
}

ErpField ErpQuery::fields(int index) const {
    if (!active_) fail(QStringLiteral("Query is not open"));
    if (index < 0 || index >= record_.count())
        fail(QStringLiteral("Field index %1 out of range (%2 fields)").arg(index).arg(record_.count()));
    const bool isChar = IsCharColumn(record_.field(index));
    return ErpField(hasRow_ ? row_[size_t(index)] : QVariant(), isChar);
}

ErpField ErpQuery::fieldByName(const QString& name) const {
    if (!active_) fail(QStringLiteral("Query is not open"));
    const int i = record_.indexOf(name);
    if (i < 0) fail(QStringLiteral("Field '%1' not found").arg(name));
    return fields(i);
}

}  // namespace velorix::erp
