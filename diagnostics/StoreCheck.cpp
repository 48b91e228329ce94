// The store part of the connection check: the connection the ERP's settings describe, and its stock table.
#include "diagnostics/CheckParts.h"

#include <mysqld_error.h>

namespace velorix::diagnostics::parts {

// `s` prepared from the ERP's settings row, or nullptr when the ERP did not connect.
CheckLine checkStore(const CheckContext& c, store::StoreConnection* prepared) {
    if (!c.storeOn) return pass(kLoja, QStringLiteral("desativada (\"Ativar Catalogo\" desmarcado), nada a verificar"));
    if (!prepared) {
        return fail(kLoja, QStringLiteral("não verificada: as credenciais da loja ficam no banco do ERP, que não "
                                          "conectou (veja a linha ERP)"));
    }
    store::StoreConnection& s = *prepared;
    const QString server = s.param(store::StoreParam::Server).value_or(QString());
    const bool hasUser = s.param(store::StoreParam::User_Name).has_value();
    try {
        s.open();
    } catch (const std::exception& e) {
        Failure f;
        f.part = FailurePart::Store;
        f.opening = true;
        f.error = s.redacted(QString::fromUtf8(e.what()).simplified());
        f.server = server;
        f.hasUser = hasUser;
        // The refusals of the login method and of TLS already say the cause and what to do.
        if (const auto* se = dynamic_cast<const store::StoreError*>(&e); se && se->explained())
            return fail(kLoja, f.error);
        return fail(kLoja, ExplainFailure(f) + QStringLiteral(" (%1)").arg(f.error));
    }
    if (const auto refused = s.probeTable(QStringLiteral("produto_estoque"))) {
        const QString& msg = refused->message;
        if (refused->code == ER_NO_SUCH_TABLE) {
            return fail(kLoja, QStringLiteral("a tabela produto_estoque não existe no banco da loja em %1: o estoque "
                                              "não pode ser enviado; peça à revenda que crie a tabela (%2)")
                                   .arg(server, msg));
        }
        return fail(kLoja, QStringLiteral("sem acesso à tabela produto_estoque em %1: confira as permissões do usuário "
                                          "da loja (%2)")
                               .arg(server, msg));
    }
    return pass(kLoja, QStringLiteral("%1, tabela produto_estoque presente").arg(server));
}

}  // namespace velorix::diagnostics::parts
