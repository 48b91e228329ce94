#pragma once
// The connection check: can this computer reach the ERP database, the web panel and the store
// database with the settings as they stand, and is its clock right? One line per check, in words
// a technician can act on. Nothing is sent to the panel but a HEAD of its root.

#include "base/AppIni.h"
#include "erp/Conexao.h"
#include "net/PanelSettings.h"
#include "platform/Platform.h"
#include "store/StoreConnection.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace velorix::diagnostics {

struct CheckLine {
    QString component;  // "ERP", "Painel", "Loja" or "Relógio"
    bool ok = true;
    QString text;  // what was found, or why it failed and what to do
    // "ERP OK: ..." / "Painel FALHA: ..."
    QString line() const;
};

struct CheckReport {
    QList<CheckLine> lines;
    // The store's credentials read from the ERP on the way (for the diagnostics bundle to remove).
    QStringList secrets;
    bool allOk() const;
    int exitCode() const { return allOk() ? 0 : 1; }
    QStringList text() const;
};

// How far this computer's clock may be from the panel's before the check blames it.
constexpr qint64 kClockToleranceSecs = 5 * 60;

// What the check reads, taken from the settings at the moment of the call.
struct CheckContext {
    erp::BancoIni banco;            // Banco.ini as it is on disk now
    QString summaryUrl;        // app.ini "api"
    // The endpoint base ("novoenvio"), the CA file and the proxy: each address is probed the way
    // its uploads go (proxyFor() its own address).
    net::PanelSettings panel;
    bool storeOn = false;  // "Ativar Catalogo"
    QString storeServer;   // app.ini "catalogo_servidor"
    store::StoreTls storeTls;     // app.ini "certificado_ca_loja", "exigir_tls_loja"
    std::shared_ptr<platform::Clock> clock;

    // Each check gives up on its own, so a dead server costs seconds, not minutes.
    long erpConnectMs = 5000;
    net::Limits panelLimits{5000, 0, 10000};
    unsigned storeConnectSecs = 5;
    unsigned storeIoSecs = 10;
    qint64 clockToleranceSecs = kClockToleranceSecs;
};

// The check of the settings files as they are: Banco.ini and app.ini.
CheckContext CheckContextFor(const erp::BancoIni& banco, const base::AppIni& app,
                             std::shared_ptr<platform::Clock> clock);

CheckReport RunCheck(const CheckContext& context);

// Why a panel certificate was refused, from OpenSSL's verification result (X509_V_ERR_HOSTNAME_MISMATCH,
// or 0, for a name that does not match). `skewSecs`: how far the panel's clock is ahead of this computer's, when known.
// The clock is blamed when it is more than `toleranceSecs` off.
QString CertificateReason(long verifyResult, const QString& host, const QString& caFile,
                          std::optional<qint64> skewSecs, qint64 toleranceSecs = kClockToleranceSecs);

// The HTTP Date header ("Sun, 06 Nov 1994 08:49:37 GMT"); invalid when it is not one.
QDateTime ParseHttpDate(const QByteArray& value);

}  // namespace velorix::diagnostics
