#pragma once
// The company row of the ERP (qryEmpresa): the shop's CNPJ and the fields of the tab "Empresa".

#include "erp/ErpStatement.h"

#include <QSqlDatabase>
#include <QString>
#include <optional>

namespace velorix::erp {

struct Empresa {
    QString cnpj, fantasia, razao, responsavel, email;
};

// The first row of `empresa`, trimmed; nullopt when the table is empty. The read transaction
// ends before the call returns. Throws std::runtime_error with the database's message.
std::optional<Empresa> LerEmpresa(const QSqlDatabase& db);

ErpStatements EmpresaStatements();

}  // namespace velorix::erp
