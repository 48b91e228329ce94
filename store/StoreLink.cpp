#include "store/StoreLink.h"

#include "base/Crypt.h"
#include "base/Formats.h"
#include "erp/ErpRows.h"
#include "store/StoreTables.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QSqlRecord>

#include <algorithm>
#include <optional>
#include <stdexcept>

namespace velorix::store {

namespace {

const QString kParametro = QStringLiteral(
    "select servidor_app, \r\n"
    "senha_app,\r\n"
    "usuario_app,\r\n"
    "database_app,\r\n"
    "catalogo_serv,\r\n"
    "catalogo_user,\r\n"
    "catalogo_base,\r\n"
    "catalogo_senha\r\n"
    "from config");

const QString kProdutos = QStringLiteral(
    "select QTD_ATUAL, CODBARRA, CODIGO from Produto\r\n"
    "where\r\n"
    "RESTAUTANTE='S' and\r\n"
    "ATIVO='S'");

struct ProdutoErp {
    QString codbarra;
    QVariant qtdAtual;
    qint64 codigo = 0;
};

}  // namespace

QString DefaultOrderSound(const QString& executablePath) {
    const QDir programDir = QFileInfo(executablePath).absoluteDir();
    const QString beside = programDir.filePath("toque.wav");
    const QString installed = programDir.filePath("../share/velorix/toque.wav");
    if (!QFileInfo::exists(beside) && QFileInfo::exists(installed)) return QDir::cleanPath(installed);
    return beside;
}

void PrepareConnection(StoreConnection& conexao, const QSqlDatabase& erp, const QString& servidor) {
    // The client library is linked into the program: there is no library file to point at.
    try {
        // The settings row; read and closed at once, so no ERP transaction stays open.
        QString user, base, senha;
        {
            if (!erp.isOpen()) throw std::runtime_error("ERP database not connected");
            erp::ErpRows qryParametro(erp);
            qryParametro.open(kParametro);
            if (qryParametro.next()) {
                const QSqlRecord rec = qryParametro.record();
                auto text = [&](const char* col) {
                    const int i = rec.indexOf(col);
                    return i < 0 ? QString() : qryParametro.value(i).toString();
                };
                user = text("CATALOGO_USER");
                base = text("CATALOGO_BASE");
                senha = text("CATALOGO_SENHA");
            }
            qryParametro.close();
        }

        const QString server = base::TrimControl(servidor);
        conexao.setParam(StoreParam::Server, server.isEmpty() ? kServidorCatalogo : server);

        const std::pair<StoreParam, const QString*> scrambled[] = {
            {StoreParam::User_Name, &user}, {StoreParam::Database, &base}, {StoreParam::Password, &senha}};
        for (const auto& [param, value] : scrambled) {
            if (!base::TrimControl(*value).isEmpty()) conexao.setParam(param, base::CryptText("D", *value));
        }
        conexao.setParam(StoreParam::AuthPlugin, "mysql_native_password");
    } catch (const std::exception&) {
        // Start-up goes on; what was set stays set.
    }
}

StoreTls ReadStoreTls(const base::AppIni& appIni) {
    StoreTls t;
    t.caFile = appIni.certificado_ca_loja.trimmed();
    t.required = appIni.exigir_tls_loja;
    return t;
}

std::optional<WatchResult> WatchOrders(const OrderWatch& w) {
    if (!w.connectivity->isOnline()) return std::nullopt;
    try {
        // A fresh connection for every watch.
        w.conexao.close();
        w.conexao.open();
        WatchResult r;
        r.pending = pendingOrderCount(w.conexao.handle());
        if (r.pending > 0) {
            w.sound->playAsync(w.soundFile);
            r.notice = OrderNotice{QStringLiteral("Orçamento "),
                                   "Status:" + base::FormatDateTime("hh:nn:ss", w.clock->now(), w.regional->settings()),
                                   QStringLiteral("#0000FF")};
        }
        return r;
    } catch (const std::exception& e) {
        throw std::runtime_error((QStringLiteral("Erro de conexão com o banco de dados do servidor ") +
                                  w.conexao.redacted(QString::fromUtf8(e.what())))
                                     .toStdString());
    }
}

bool PushStock(StoreConnection& conexao, const QSqlDatabase& erp, platform::Connectivity& connectivity,
               StockPush& result) {
    if (!connectivity.isOnline()) return false;
    result = {};
    try {
        conexao.setParam(StoreParam::CharacterSet, "UTF8");
        if (!conexao.connected()) conexao.open();

        // The ERP products, read whole so the ERP transaction ends before the store is written;
        // one per barcode, in the order the ERP returns them.
        QList<ProdutoErp> produtos;
        {
            if (!erp.isOpen()) throw std::runtime_error("ERP database not connected");
            erp::ErpRows qryProdutos(erp);
            qryProdutos.open(kProdutos);
            const QSqlRecord rec = qryProdutos.record();
            const int qtd = rec.indexOf("QTD_ATUAL");
            const int codbarra = rec.indexOf("CODBARRA");
            const int codigo = rec.indexOf("CODIGO");
            // An ERP whose barcode column is CHAR pads it: the padded text matches no store row.
            const bool codbarraChar = codbarra >= 0 && erp::IsCharColumn(rec.field(codbarra));
            QHash<QString, qsizetype> byBarcode;
            QHash<QString, qsizetype> sharedAt;
            auto add = [&](const QVariant& barcode, const QVariant& quantidade, const QVariant& key) {
                QString b = barcode.toString();
                if (codbarraChar) b = erp::TrimCharPadding(std::move(b));
                // Without a barcode every such product would land on one store row (the store's
                // text comparison ignores trailing blanks, so a blank one too).
                if (b.trimmed().isEmpty()) {
                    ++result.withoutBarcode;
                    return;
                }
                const qint64 k = key.toLongLong();
                const auto found = byBarcode.constFind(b);
                if (found == byBarcode.cend()) {
                    byBarcode.insert(b, produtos.size());
                    produtos.append({std::move(b), quantidade, k});
                    return;
                }
                // One store row per barcode: the product with the smallest key is the one written.
                ProdutoErp& kept = produtos[*found];
                auto at = sharedAt.constFind(b);
                if (at == sharedAt.cend()) {
                    at = sharedAt.insert(b, result.shared.size());
                    result.shared.append({b, {kept.codigo}});
                }
                QList<qint64>& keys = result.shared[*at].products;
                keys.insert(std::lower_bound(keys.begin(), keys.end(), k), k);
                if (k < kept.codigo) {
                    kept.qtdAtual = quantidade;
                    kept.codigo = k;
                }
            };
            auto cell = [&qryProdutos](int i) { return i >= 0 ? qryProdutos.value(i) : QVariant(); };
            while (qryProdutos.next()) add(cell(codbarra), cell(qtd), cell(codigo));
        }

        StockTable cdsContagem(conexao.handle());
        for (const ProdutoErp& p : produtos) {
            cdsContagem.post(p.codbarra, roundHalfEven(p.qtdAtual));
            ++result.written;
        }
    } catch (const erp::DbError& e) {
        throw std::runtime_error((QStringLiteral("Erro  ") + conexao.redacted(e.report())).toStdString());
    } catch (const std::exception& e) {
        throw std::runtime_error(
            (QStringLiteral("Erro  ") + conexao.redacted(QString::fromUtf8(e.what()))).toStdString());
    }
    return true;
}

erp::ErpStatements StoreErpStatements() { return {{"parametro", kParametro}, {"produtos_catalogo", kProdutos}}; }

}  // namespace velorix::store
