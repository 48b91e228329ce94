#pragma once
// A statement the program runs against the ERP database, as a module shows it to the tests that
// run every statement of the program on a real database.

#include <QString>
#include <vector>

namespace velorix::erp {

struct ErpStatement {
    QString name;
    QString sql;
    // Parameters bound as TIMESTAMP values (the detail uploads); otherwise as DATE values.
    bool timestamps = false;
};

using ErpStatements = std::vector<ErpStatement>;

}  // namespace velorix::erp
