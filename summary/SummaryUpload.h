#pragma once
// The summary upload (insere_dados): the e-mail and the JSON tab's text, form-posted to the
// summary address.

#include "base/SyncStatus.h"
#include "net/PanelSettings.h"
#include "platform/RoutineContext.h"
#include "summary/FormClient.h"

#include <QString>

namespace velorix::summary {

struct SummaryUpload : platform::RoutineContext {
    FormClient* http = nullptr;  // the window's long-lived client
    net::PanelSettings panel;
    QString url;    // edt_api
    QString email;  // pnEmail
    QString json;   // the JSON tab's text
};

// Accepted (ok) exactly when the panel's trimmed answer is "1". A request that fails writes its two
// lines (the date-time one and the error); a refusal writes none. Never throws.
base::Outcome UploadSummary(const SummaryUpload& u);

}  // namespace velorix::summary
