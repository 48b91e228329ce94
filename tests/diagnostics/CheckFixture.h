#pragma once
// A shop whose every connection works: the ERP database on the test server with its company row and
// the store's credentials, the panel stand-in with its own certificate, the store database.

#include "ErpFixture.h"
#include "StoreDb.h"
#include "base/Crypt.h"
#include "diagnostics/ConnectionCheck.h"
#include "tests/support/Fakes.h"
#include "tools/panel/PanelServer.h"

#include <QFile>
#include <QTemporaryDir>

namespace velorix::testing {

inline const QString kCheckCnpj = QStringLiteral("12345678000199");

// The company row and the store's credentials, scrambled as the ERP keeps them.
inline void seedShop(ErpFixture& erp, const StoreDb& store, const QString& cnpj = kCheckCnpj) {
    erp.exec("DELETE FROM empresa");
    erp.exec("DELETE FROM config");
    erp.insert("empresa", {{"codigo", 1}, {"cnpj", cnpj}, {"fantasia", "Loja"}, {"razao", "Loja Ltda"}});
    erp.insert("config", {{"catalogo_user", base::CryptText("C", store.user())},
                          {"catalogo_base", base::CryptText("C", store.database())},
                          {"catalogo_senha", base::CryptText("C", store.password())}});
}

inline QString writeFile(const QTemporaryDir& dir, const QString& name, const QByteArray& data) {
    const QString path = dir.filePath(name);
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(data);
    return path;
}

// The check over all of it, with short limits and the computer's real time on the clock.
inline diagnostics::CheckContext checkOver(const ErpFixture& erp, const panel::PanelServer& panel,
                                           const QString& caFile, const StoreDb& store) {
    diagnostics::CheckContext c;
    c.banco = bancoOf(erp);
    c.summaryUrl = QString::fromStdString(panel.url("/app.php"));
    c.panel.endpointBase = QString::fromStdString(panel.url("/painel"));
    c.panel.caFile = caFile;
    c.storeOn = true;
    c.storeServer = store.host() + ":" + QString::number(store.port());
    auto clock = std::make_shared<fakes::FakeClock>(QDateTime::currentDateTime());
    c.clock = clock;
    c.erpConnectMs = 3000;
    c.panelLimits = {3000, 0, 6000};
    c.storeConnectSecs = 3;
    c.storeIoSecs = 10;
    return c;
}

}  // namespace velorix::testing
