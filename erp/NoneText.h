#pragma once
// Text columns in character set NONE. The server hands their bytes over untouched, and Qt's
// driver takes every text for UTF-8: the old code page's letters in them would arrive as U+FFFD.
// A statement with such a column is read through the client library instead, each NONE text
// decoded as UTF-8 when it is valid UTF-8 and as Windows-1252 otherwise; every other column reads
// as Qt's driver reads it. ErpRows takes this path by itself: read rows through it.

#include <QSqlDatabase>
#include <QSqlRecord>
#include <QString>
#include <QVariant>

#include <vector>

class QSqlQuery;

namespace velorix::erp {

struct FetchedRows {
    QSqlRecord record;
    std::vector<std::vector<QVariant>> rows;
};

// True when `q`, prepared on a Firebird connection, returns a text column in character set NONE.
bool HasNoneTextColumn(const QSqlQuery& q);

// Runs `sql` (parameter markers written "?") with `params` in a transaction of its own, reads every
// row and ends the transaction. Throws DbError with the server's message.
FetchedRows FetchDecodingNoneText(const QSqlDatabase& db, const QString& sql, const std::vector<QVariant>& params);

}  // namespace velorix::erp
