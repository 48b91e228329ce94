#pragma once
// The cash register movement upload: every open cash register with its takings, posted on each
// detail-mode cycle whatever the sync period, even when none is open.

#include "base/SyncStatus.h"
#include "metrics/uConsultas.h"
#include "net/PanelSettings.h"
#include "platform/RoutineContext.h"

#include <QString>

namespace velorix {

// The document {"movimentacao": [items]}, one item per open cash register, built as text from
// the figures CXAbertos reads on the connection of `consultas`. Lets every error pass to the caller.
QString ListaCaixasAbertos_2(const ConsultasContexto& consultas, qint64* registers = nullptr);

namespace uploads {

struct CashMovementUpload : RoutineContext {
    ConsultasContexto consultas;  // the ERP connection, the clock and the regional settings
    QString vCNPJ;
    net::PanelSettings panel;
};

// consultarMovimentacaoCaixa: builds the list and posts it; every failure ends in one of its two
// lines. Never throws. The records are the open cash registers sent.
Outcome UploadCashMovement(const CashMovementUpload& u);

}  // namespace uploads

}  // namespace velorix
