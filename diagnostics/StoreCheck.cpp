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
        const QString msg = s.redacted(QString::fromUtf8(e.what()).simplified());
        const QString m = msg.toLower();
        QString hint;
        // The refusals of the login method and of TLS already say the cause and what to do.
        if (const auto* se = dynamic_cast<const store::StoreError*>(&e); se && se->explained()) return fail(kLoja, msg);
        if (m.contains("access denied"))
            hint = hasUser ? QStringLiteral(
                                 "usuário ou senha da loja recusados pelo servidor %1: confira as "
                                 "credenciais da loja no ERP (tabela config)")
                                 .arg(server)
                           : QStringLiteral(
                                 "o ERP não tem o usuário da loja (config.catalogo_user vazio ou "
                                 "ilegível): cadastre as credenciais da loja no ERP");
        else if (m.contains("unknown database"))
            hint =
                QStringLiteral("o banco da loja não existe no servidor %1: confira catalogo_base no ERP").arg(server);
        else if (m.contains("unknown") && m.contains("host"))
            hint = QStringLiteral(
                       "o nome do servidor da loja %1 não foi encontrado: confira catalogo_servidor no "
                       "app.ini e a internet")
                       .arg(server);
        else if (m.contains("invalid") && m.contains("address"))
            hint = QStringLiteral("o endereço do servidor da loja é inválido: confira catalogo_servidor no app.ini");
        else
            hint = QStringLiteral(
                       "sem conexão com o servidor da loja %1: verifique se ele está no ar, a internet e o "
                       "firewall (porta do MySQL)")
                       .arg(server);
        return fail(kLoja, hint + QStringLiteral(" (%1)").arg(msg));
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
