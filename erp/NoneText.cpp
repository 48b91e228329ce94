#include "erp/NoneText.h"

#include "base/CodePage.h"
#include "erp/ErpRows.h"

#include <QDateTime>
#include <QSqlDriver>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlResult>

#include <cmath>
#include <cstdlib>
#include <cstring>

#include <ibase.h>

namespace velorix::erp {

namespace {

constexpr int kCharsetNone = 0;

bool isNoneText(const XSQLVAR& v) {
    const int t = v.sqltype & ~1;
    return (t == SQL_TEXT || t == SQL_VARYING) && (v.sqlsubtype & 0xFF) == kCharsetNone;
}

// A descriptor area with room for `n` columns; owns the buffers put in it.
class Sqlda {
public:
    explicit Sqlda(int n) { alloc(n); }
    ~Sqlda() { release(); }
    Sqlda(const Sqlda&) = delete;
    Sqlda& operator=(const Sqlda&) = delete;

    void alloc(int n) {
        release();
        p = static_cast<XSQLDA*>(std::calloc(1, XSQLDA_LENGTH(n)));
        if (!p) throw DbError("Out of memory");
        p->version = SQLDA_VERSION1;
        p->sqln = short(n);
    }
    int count() const { return p->sqld < p->sqln ? p->sqld : p->sqln; }
    XSQLVAR& operator[](int i) { return p->sqlvar[i]; }

    XSQLDA* p = nullptr;

private:
    void release() {
        if (!p) return;
        for (int i = 0; i < count(); ++i) {
            delete[] p->sqlvar[i].sqldata;
            delete p->sqlvar[i].sqlind;
        }
        std::free(p);
        p = nullptr;
    }
};

bool failed(const ISC_STATUS* st) { return st[0] == 1 && st[1] > 0; }

// The server's message as Qt's driver words it.
QString statusText(const ISC_STATUS* status) {
    QString msg;
    char buf[512];
    const ISC_STATUS* s = status;
    while (fb_interpret(buf, sizeof buf, &s)) {
        if (!msg.isEmpty()) msg += QStringLiteral(" - ");
        msg += QString::fromUtf8(buf);
    }
    return msg.isEmpty() ? QStringLiteral("Unknown database error") : msg;
}

void check(const ISC_STATUS* st) {
    if (failed(st)) throw DbError(statusText(st).toStdString());
}

// The driver's handles travel in a QVariant of their own type.
template <typename H>
bool handleOf(const QVariant& v, H* out) {
    if (!v.isValid() || v.metaType().sizeOf() != int(sizeof(H))) return false;
    std::memcpy(out, v.constData(), sizeof(H));
    return *out != 0;
}

// Describes the columns into `da`, growing it when they do not fit.
void describe(ISC_STATUS* st, isc_stmt_handle* stmt, Sqlda& da, bool bind) {
    auto run = [&] {
        if (bind)
            isc_dsql_describe_bind(st, stmt, SQL_DIALECT_V6, da.p);
        else
            isc_dsql_describe(st, stmt, SQL_DIALECT_V6, da.p);
        check(st);
    };
    run();
    if (da.p->sqld > da.p->sqln) {
        da.alloc(da.p->sqld);
        run();
    }
}

// The value types Qt's driver gives each column.
QMetaType metaTypeOf(const XSQLVAR& v) {
    const bool scaled = v.sqlscale < 0;
    switch (v.sqltype & ~1) {
        case SQL_VARYING:
        case SQL_TEXT: return QMetaType::fromType<QString>();
        case SQL_LONG:
        case SQL_SHORT: return scaled ? QMetaType::fromType<double>() : QMetaType::fromType<int>();
        case SQL_INT64: return scaled ? QMetaType::fromType<double>() : QMetaType::fromType<qlonglong>();
        case SQL_FLOAT:
        case SQL_DOUBLE: return QMetaType::fromType<double>();
        case SQL_TIMESTAMP: return QMetaType::fromType<QDateTime>();
        case SQL_TYPE_TIME: return QMetaType::fromType<QTime>();
        case SQL_TYPE_DATE: return QMetaType::fromType<QDate>();
        case SQL_BLOB: return QMetaType::fromType<QByteArray>();
        case SQL_BOOLEAN: return QMetaType::fromType<bool>();
        default: return QMetaType();
    }
}

const QDate kBaseDate(1858, 11, 17);

template <typename T>
void put(XSQLVAR& v, short type, T value) {
    v.sqltype = short(type | 1);
    v.sqllen = short(sizeof(T));
    v.sqldata = new char[sizeof(T)];
    std::memcpy(v.sqldata, &value, sizeof(T));
}

void bind(XSQLVAR& v, const QVariant& val) {
    v.sqlind = new short(0);
    if (!val.isValid() || val.isNull()) {
        v.sqltype |= 1;
        *v.sqlind = -1;
        v.sqldata = new char[v.sqllen > 0 ? v.sqllen + 2 : 2]();
        return;
    }
    switch (v.sqltype & ~1) {
        case SQL_TYPE_DATE: put(v, SQL_TYPE_DATE, ISC_DATE(kBaseDate.daysTo(val.toDate()))); break;
        case SQL_TYPE_TIME: put(v, SQL_TYPE_TIME, ISC_TIME(QTime(0, 0).msecsTo(val.toTime()) * 10)); break;
        case SQL_TIMESTAMP: {
            const QDateTime dt = val.toDateTime();
            ISC_TIMESTAMP ts;
            ts.timestamp_date = ISC_DATE(kBaseDate.daysTo(dt.date()));
            ts.timestamp_time = ISC_TIME(QTime(0, 0).msecsTo(dt.time()) * 10);
            put(v, SQL_TIMESTAMP, ts);
            break;
        }
        case SQL_SHORT:
        case SQL_LONG:
        case SQL_INT64: {
            const qint64 n =
                v.sqlscale < 0 ? std::llround(val.toDouble() * std::pow(10.0, -v.sqlscale)) : val.toLongLong();
            put(v, SQL_INT64, ISC_INT64(n));
            break;
        }
        case SQL_FLOAT:
        case SQL_DOUBLE: put(v, SQL_DOUBLE, val.toDouble()); break;
        case SQL_BOOLEAN: put(v, SQL_BOOLEAN, static_cast<unsigned char>(val.toBool())); break;
        default: {
            const QByteArray bytes = val.toString().toUtf8();
            v.sqltype = SQL_TEXT | 1;
            v.sqllen = short(bytes.size());
            v.sqldata = new char[bytes.size() + 1];
            std::memcpy(v.sqldata, bytes.constData(), size_t(bytes.size()));
            break;
        }
    }
}

void allocateOutput(XSQLVAR& v) {
    const int t = v.sqltype & ~1;
    const int size = t == SQL_VARYING ? v.sqllen + 2 : v.sqllen;
    v.sqldata = new char[size > 0 ? size : 1]();
    v.sqlind = new short(0);
}

QByteArray readBlob(ISC_STATUS* st, isc_db_handle* db, isc_tr_handle* tr, ISC_QUAD* id) {
    isc_blob_handle blob = 0;
    isc_open_blob2(st, db, tr, &blob, id, 0, nullptr);
    check(st);
    QByteArray out;
    char chunk[16384];
    for (;;) {
        unsigned short len = 0;
        const ISC_STATUS rc = isc_get_segment(st, &blob, &len, sizeof chunk, chunk);
        if (rc == 0 || st[1] == isc_segment) {
            out.append(chunk, len);
            continue;
        }
        if (st[1] == isc_segstr_eof) break;
        ISC_STATUS_ARRAY ignore{};
        isc_close_blob(ignore, &blob);
        check(st);
    }
    isc_close_blob(st, &blob);
    return out;
}

QVariant valueOf(XSQLVAR& v, ISC_STATUS* st, isc_db_handle* db, isc_tr_handle* tr) {
    if ((v.sqltype & 1) && *v.sqlind < 0) {
        QVariant null;
        null.convert(metaTypeOf(v));
        return null;
    }
    const char* buf = v.sqldata;
    const double scale = std::pow(10.0, v.sqlscale);
    switch (v.sqltype & ~1) {
        case SQL_VARYING: {
            short len = 0;
            std::memcpy(&len, buf, sizeof len);
            const QByteArrayView bytes(buf + sizeof(short), len);
            return isNoneText(v) ? base::FromUtf8OrWindows1252(bytes) : QString::fromUtf8(bytes);
        }
        case SQL_TEXT: {
            const QByteArrayView bytes(buf, v.sqllen);
            return isNoneText(v) ? base::FromUtf8OrWindows1252(bytes) : QString::fromUtf8(bytes);
        }
        case SQL_INT64: {
            qint64 n;
            std::memcpy(&n, buf, sizeof n);
            return v.sqlscale < 0 ? QVariant(double(n) * scale) : QVariant(qlonglong(n));
        }
        case SQL_LONG: {
            qint32 n;
            std::memcpy(&n, buf, sizeof n);
            return v.sqlscale < 0 ? QVariant(double(n) * scale) : QVariant(int(n));
        }
        case SQL_SHORT: {
            short n;
            std::memcpy(&n, buf, sizeof n);
            return v.sqlscale < 0 ? QVariant(double(n) * scale) : QVariant(int(n));
        }
        case SQL_FLOAT: {
            float f;
            std::memcpy(&f, buf, sizeof f);
            return double(f);
        }
        case SQL_DOUBLE: {
            double d;
            std::memcpy(&d, buf, sizeof d);
            return d;
        }
        case SQL_TIMESTAMP: {
            ISC_TIMESTAMP ts;
            std::memcpy(&ts, buf, sizeof ts);
            return QDateTime(kBaseDate.addDays(ts.timestamp_date), QTime(0, 0).addMSecs(int(ts.timestamp_time / 10)));
        }
        case SQL_TYPE_TIME: {
            ISC_TIME t;
            std::memcpy(&t, buf, sizeof t);
            return QTime(0, 0).addMSecs(int(t / 10));
        }
        case SQL_TYPE_DATE: {
            ISC_DATE d;
            std::memcpy(&d, buf, sizeof d);
            return kBaseDate.addDays(d);
        }
        case SQL_BOOLEAN: return bool(*buf);
        case SQL_BLOB: {
            ISC_QUAD id;
            std::memcpy(&id, buf, sizeof id);
            return readBlob(st, db, tr, &id);
        }
        default: return QVariant();
    }
}

}  // namespace

bool HasNoneTextColumn(const QSqlQuery& q) {
    const QSqlResult* r = q.result();
    isc_stmt_handle stmt = 0;
    if (!r || !handleOf(r->handle(), &stmt)) return false;
    ISC_STATUS_ARRAY st{};
    Sqlda out(8);
    try {
        describe(st, &stmt, out, false);
    } catch (const DbError&) {
        return false;
    }
    for (int i = 0; i < out.count(); ++i) {
        if (isNoneText(out[i])) return true;
    }
    return false;
}

FetchedRows FetchDecodingNoneText(const QSqlDatabase& db, const QString& sql, const std::vector<QVariant>& params) {
    isc_db_handle dbh = 0;
    if (!db.isOpen() || !db.driver() || !handleOf(db.driver()->handle(), &dbh)) requireOpen(db);
    ISC_STATUS_ARRAY st{};
    isc_tr_handle tr = 0;
    isc_stmt_handle stmt = 0;
    // Whatever happens, the statement is dropped and the transaction ended.
    struct End {
        isc_tr_handle* tr;
        isc_stmt_handle* stmt;
        ~End() {
            ISC_STATUS_ARRAY ignore{};
            if (*stmt) isc_dsql_free_statement(ignore, stmt, DSQL_drop);
            if (*tr) isc_rollback_transaction(ignore, tr);
        }
    } end{&tr, &stmt};

    isc_start_transaction(st, &tr, 1, &dbh, 0, nullptr);
    check(st);
    isc_dsql_allocate_statement(st, &dbh, &stmt);
    check(st);
    Sqlda out(8);
    const QByteArray text = sql.toUtf8();
    isc_dsql_prepare(st, &tr, &stmt, 0, text.constData(), SQL_DIALECT_V6, out.p);
    check(st);
    describe(st, &stmt, out, false);

    Sqlda in(8);
    describe(st, &stmt, in, true);
    for (int i = 0; i < in.count(); ++i) bind(in[i], size_t(i) < params.size() ? params[size_t(i)] : QVariant());
    isc_dsql_execute(st, &tr, &stmt, SQL_DIALECT_V6, in.count() ? in.p : nullptr);
    check(st);

    FetchedRows r;
    const int n = out.count();
    for (int i = 0; i < n; ++i) {
        XSQLVAR& v = out[i];
        allocateOutput(v);
        QSqlField f(QString::fromLatin1(v.aliasname, v.aliasname_length).simplified(), metaTypeOf(v),
                    QString::fromLatin1(v.relname, v.relname_length));
        f.setLength(v.sqllen);
        f.setPrecision(std::abs(v.sqlscale));
        f.setRequiredStatus((v.sqltype & 1) ? QSqlField::Optional : QSqlField::Required);
        f.setSqlType(v.sqltype);
        r.record.append(f);
    }
    for (;;) {
        const ISC_STATUS rc = isc_dsql_fetch(st, &stmt, SQL_DIALECT_V6, out.p);
        if (rc == 100) break;
        check(st);
        std::vector<QVariant> row(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i) row[size_t(i)] = valueOf(out[i], st, &dbh, &tr);
        r.rows.push_back(std::move(row));
    }
    isc_dsql_free_statement(st, &stmt, DSQL_drop);
    stmt = 0;
    isc_commit_transaction(st, &tr);
    check(st);
    return r;
}

}  // namespace velorix::erp
