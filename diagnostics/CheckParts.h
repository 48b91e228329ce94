#pragma once
// The four parts of the connection check (ERP, web panel, store, clock) and what they share;
// RunCheck puts them together.

#include "diagnostics/ConnectionCheck.h"
#include "erp/Conexao.h"
#include "store/StoreConnection.h"

#include <QUrl>

namespace velorix::diagnostics::parts {

inline const QString kErp = QStringLiteral("ERP");
inline const QString kPainel = QStringLiteral("Painel");
inline const QString kLoja = QStringLiteral("Loja");
inline const QString kRelogio = QStringLiteral("Relógio");

inline CheckLine pass(const QString& component, const QString& text) { return {component, true, text}; }
inline CheckLine fail(const QString& component, const QString& text) { return {component, false, text}; }

// A limit in milliseconds as whole seconds, rounded up.
inline QString seconds(long ms) { return QString::number((ms + 999) / 1000); }

// "o relógio deste computador está N minuto(s) atrasado|adiantado em relação ao painel"
QString skewText(qint64 skew);

// Opens `con` with Banco.ini's settings and reads the company row.
CheckLine checkErp(const CheckContext& c, erp::Conexao& con);

struct PanelAddress {
    QString key;  // the app.ini key it comes from
    QString url;
    net::TlsRange tls;
    net::ProxyRoute proxy;
};

// "scheme://host[:port]/" of an address.
QString origin(const QUrl& u);

struct PanelResult {
    CheckLine line;
    bool answered = false;
    QByteArray date;
};

PanelResult checkPanel(const CheckContext& c, const PanelAddress& a);

// `prepared` with the ERP's store settings, or nullptr when the ERP did not connect.
CheckLine checkStore(const CheckContext& c, store::StoreConnection* prepared);

// The panel's clock (its Date header, when one answered) against this computer's.
CheckLine checkClock(const CheckContext& c, const QByteArray& panelDate, bool panelAnswered);

}  // namespace velorix::diagnostics::parts
