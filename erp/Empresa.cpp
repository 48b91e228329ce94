#include "erp/Empresa.h"

#include "erp/ErpRows.h"

#include <QSqlRecord>

#include <stdexcept>

namespace velorix::erp {

namespace {

const QString kEmpresa = QStringLiteral(
    "Select emp.*, cid.coduf VIRTUAL_ID_UF, cid.uf VIRTUAL_UF from empresa emp\r\n"
    "left join cidade cid on cid.codigo=emp.id_cidade\r\n"
    "/*where*/\r\n"
    "/*ordem*/");

}  // namespace

std::optional<Empresa> LerEmpresa(const QSqlDatabase& db) {
    // A closed connection gives no driver text; the error box and the log need one.
    const QString notConnected = QStringLiteral("ERP database not connected");
    if (!db.isOpen()) throw std::runtime_error(notConnected.toStdString());
    ErpRows qryEmpresa(db);
    try {
        qryEmpresa.open(kEmpresa);
    } catch (const DbError& e) {
        const QString error = e.report().trimmed();
        throw std::runtime_error((error.isEmpty() ? notConnected : error).toStdString());
    }
    const QSqlRecord rec = qryEmpresa.record();
    std::optional<Empresa> e;
    if (qryEmpresa.next()) {
        auto text = [&](const char* col) {
            const int i = rec.indexOf(col);
            return i < 0 ? QString() : qryEmpresa.value(i).toString().trimmed();
        };
        e = Empresa{text("CNPJ"), text("FANTASIA"), text("RAZAO"), text("RESPONSAVEL_EMPRESA"), text("EMAIL")};
    }
    // Ends the read transaction now: an open one holds back the ERP's garbage collection.
    qryEmpresa.close();
    return e;
}

ErpStatements EmpresaStatements() { return {{"empresa", kEmpresa}}; }

}  // namespace velorix::erp
