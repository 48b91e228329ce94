#pragma once
// The online store link: the store connection's preparation (lercatalogo), the order watch
// (Buscar_catalogo) and the stock push (enviarprodutos).

#include "base/AppIni.h"
#include "erp/ErpStatement.h"
#include "platform/Platform.h"
#include "store/StoreConnection.h"

#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <memory>
#include <optional>

namespace velorix::store {

// Where the shop's online store database lives unless app.ini says otherwise ("catalogo_servidor").
inline const QString kServidorCatalogo = QStringLiteral("catalogo.velorix.com.br");

// lercatalogo: the server (`servidor`, or the built-in one when empty), the credentials the ERP
// keeps scrambled in its `config` row, and the authentication plugin. Never throws: an error ends
// the preparation where it happened, and what was set stays set.
void PrepareConnection(StoreConnection& conexao, const QSqlDatabase& erp, const QString& servidor);

// How the store link is protected, from app.ini: "certificado_ca_loja" (the PEM file trusted
// instead of the system store) and "exigir_tls_loja" (a server without TLS is refused).
StoreTls ReadStoreTls(const base::AppIni& appIni);

// What the order watch writes on the tab "Loja" when orders wait.
struct OrderNotice {
    QString labmensagem;
    QString label10;
    QString label10Color;
};

struct OrderWatch {
    StoreConnection& conexao;
    std::shared_ptr<platform::Connectivity> connectivity;
    std::shared_ptr<platform::Sound> sound;
    QString soundFile;  // the alert played when orders wait
    std::shared_ptr<platform::Clock> clock;
    std::shared_ptr<platform::Regional> regional;
};

struct WatchResult {
    qint64 pending = 0;
    std::optional<OrderNotice> notice;  // set when orders wait
};

// Buscar_catalogo: nullopt when the computer is offline (nothing is contacted). Throws
// std::runtime_error "Erro de conexão com o banco de dados do servidor <reason>".
std::optional<WatchResult> WatchOrders(const OrderWatch& w);

// A barcode several ERP products carry: the store has one row for it.
struct SharedBarcode {
    QString barcode;
    QList<qint64> products;  // their keys, smallest first: the first is the one written
};

// What one stock push did.
struct StockPush {
    qint64 written = 0;         // products written so far, also when a write fails
    qint64 withoutBarcode = 0;  // products left out: an empty, blank or NULL barcode names no row
    QList<SharedBarcode> shared;
};

// enviarprodutos: every active store product of the ERP written to `produto_estoque`, once per
// barcode (the product with the smallest key) and never without one; false when the computer is
// offline. Throws std::runtime_error "Erro  <reason>".
bool PushStock(StoreConnection& conexao, const QSqlDatabase& erp, platform::Connectivity& connectivity,
               StockPush& result);

// The order alert when app.ini names none: toque.wav beside the program, or in ../share/velorix
// once installed.
QString DefaultOrderSound(const QString& executablePath);

// The ERP statements of the store link.
erp::ErpStatements StoreErpStatements();

}  // namespace velorix::store
