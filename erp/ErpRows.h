#pragma once
// The one way the program reads rows from the ERP. A statement is prepared once, forward only, its
// parameter markers ("?" or ":name") bound by position, executed and read row by row. A statement
// with a text column in character set NONE is read whole through the client library instead (see
// NoneText.h), so its texts arrive decoded. Every failure is a DbError with the server's text.
//
// The statement's transaction ends when the rows run out, at close() or when the object goes: a
// caller that stops early and keeps the object closes it, so no transaction stays open on the ERP.

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlField>
#include <QSqlRecord>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <deque>
#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

class QSqlQuery;

namespace velorix::erp {

// An error of the database layer; what() is the database's own message.
class DbError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
    // what(): the server's text, else the driver's.
    explicit DbError(const QSqlError& e);

    // The whole report as the driver words it, the server's text followed by the driver's (it may
    // span lines); what() for an error that did not come from the driver.
    QString report() const;
    // report() on one line, "ERP database error" when the driver said nothing; what() as it is
    // for an error that did not come from the driver.
    QString oneLine() const;

private:
    bool fromDriver_ = false;
    QString report_;
};

// Throws DbError when `db` is not open, with the reason its last opening failed when it has one
// (a server that is down), so the log says why rather than an unknown error.
void requireOpen(const QSqlDatabase& db);

// The value of the parameter marker at `index` (in order of appearance) named `name` ("" for "?").
using ErpParam = std::function<QVariant(int index, const QString& name)>;

// Benchmarks only: when the environment names a file in VELORIX_TRACE_SQL, appends `text` to it
// with each parameter marker written as the SQL literal of `param(index, name)`, ending in ";".
// Does nothing otherwise.
void TraceErpStatement(const QString& text, const ErpParam& param);

// `text` with every parameter marker ("?" or ":name", outside literals and comments) written as
// "?"; `names` (when given) receives the markers' names in order, empty for "?".
QString PositionalText(const QString& text, QStringList* names);

// A CHAR column (Firebird's SQL_TEXT) arrives padded with blanks to its byte length; the stored
// text has no padding.
bool IsCharColumn(const QSqlField& field);
QString TrimCharPadding(QString text);

class ErpRows {
public:
    explicit ErpRows(QSqlDatabase db);
    ~ErpRows();
    ErpRows(const ErpRows&) = delete;
    ErpRows& operator=(const ErpRows&) = delete;

    // Prepares `text`, binds every marker to `param` (NULL without one), executes and traces it.
    // Closes first when open. Throws DbError.
    void open(const QString& text, const ErpParam& param = {});
    // The column layout. Only while rows remain in the driver's hands: the driver answers it with
    // catalog queries, so a caller that reads the same text often keeps it.
    QSqlRecord record() const;
    // Stands on the next row (the first one after open()); false when none is left, which ends
    // the transaction. Throws DbError when a row fails to arrive.
    bool next();
    // The statement had a text column in character set NONE and its rows were read whole.
    bool fetchedWhole() const { return fetchedMode_; }
    // A column of the current row.
    QVariant value(int column) const;
    // Discards the rows and ends the statement's transaction. Harmless when not open.
    void close();

private:
    QSqlDatabase db_;
    std::unique_ptr<QSqlQuery> q_;  // alive while rows remain to be fetched
    // A statement with a text column in character set NONE: its rows, read whole.
    bool fetchedMode_ = false;
    QSqlRecord fetchedRecord_;
    std::deque<std::vector<QVariant>> fetched_;
    std::vector<QVariant> current_;
};

}  // namespace velorix::erp
