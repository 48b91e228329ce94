#pragma once
// The cash register movement upload: every open cash register with its takings, posted on each
// detail-mode cycle whatever the sync period, even when none is open.

#include "base/SyncStatus.h"
#include "metrics/uConsultas.h"
#include "net/PanelSettings.h"
#include "platform/RoutineContext.h"

#include <QString>

namespace velorix::uploads {

// The document {"movimentacao": [items]}, one item per open cash register, built as text from
// the figures CXAbertos reads on the connection of `consultas`. Lets every error pass to the caller.
QString ListaCaixasAbertos_2(const metrics::ConsultasContexto& consultas, qint64* registers = nullptr);

struct CashMovementUpload : platform::RoutineContext {
    metrics::ConsultasContexto consultas;  // the ERP connection, the clock and the regional settings
    QString vCNPJ;
    net::PanelSettings panel;
};

// consultarMovimentacaoCaixa: builds the list and posts it; every failure ends in one of its two
// lines. Never throws. The records are the open cash registers sent.
base::Outcome UploadCashMovement(const CashMovementUpload& u);

}  // namespace velorix::uploads
