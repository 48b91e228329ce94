#pragma once
// Why something failed and what to do about it, in words a shop's technician can act on: the one
// place the connection check and every failure the sync path records (log file, status file,
// --status, the Status tab, the tray) take their explanations from.

#include "erp/Conexao.h"
#include "net/Http.h"
#include "net/Proxy.h"

#include <QString>

#include <exception>
#include <optional>

namespace velorix::diagnostics {

// How far this computer's clock may be from the panel's before the check blames it.
constexpr qint64 kClockToleranceSecs = 5 * 60;

enum class FailurePart { Panel, Erp, Store };

// What went wrong with the ERP, when the one who saw it knows more than the error's text.
enum class ErpStep {
    Said,      // `error` says what happened (the server's or the driver's words)
    Resolve,   // the server's name was not found (`error`: the resolver's words)
    Refused,   // the server's port refused the connection
    Timeout,   // the server did not answer within `timeoutMs`
    Network    // no connection for another reason (`error`: the system's words)
};

struct Failure {
    FailurePart part = FailurePart::Panel;
    // The failing layer's own words (libcurl's, Firebird's, the store server's), without secrets.
    QString error;
    // It failed while the connection was being made (the check's probes): a reason the words do not
    // name still blames the connection. Otherwise an unknown reason gets no explanation.
    bool opening = false;

    // The web panel: the step that failed (None: it answered with a failing status), OpenSSL's
    // verdict on the certificate, the answer's status, the address and the app.ini key it comes
    // from, its route, the CA file, the limit that ran out, and how far the panel's clock is ahead
    // of this computer's when the certificate's dates were in question and the panel told its time.
    net::ProbeFailure step = net::ProbeFailure::Other;
    long verifyResult = 0;
    long status = 0;
    QString url;
    QString key;
    net::ProxyRoute proxy;
    QString caFile;
    long timeoutMs = 0;
    std::optional<qint64> skewSecs;
    qint64 clockToleranceSecs = kClockToleranceSecs;

    // The ERP: Banco.ini as read for the connection, and what was being done.
    erp::BancoIni banco;
    ErpStep erpStep = ErpStep::Said;

    // The store: its server, whether the ERP holds a user for it, and whether `error` already says
    // the cause and what to do (the refusals of the login method and of TLS).
    QString server;
    bool hasUser = true;
    bool explained = false;
};

// The cause and what to do, without the failing layer's own words (the caller shows them beside
// it). Empty when nothing better than those words can be said.
QString ExplainFailure(const Failure& f);

// The failure an error caught on the sync path stands for: a request to the panel (net::HttpError),
// the store (StoreError), else the ERP (DbError and the rest). `banco`: the ERP connection's
// settings; `key`: the app.ini key of the panel address the routine posts to.
Failure FailureOf(const std::exception_ptr& error, const erp::BancoIni& banco, const QString& key,
                  const QString& caFile);

// Why a panel certificate was refused, from OpenSSL's verification result (X509_V_ERR_HOSTNAME_MISMATCH,
// or 0, for a name that does not match). `skewSecs`: how far the panel's clock is ahead of this computer's, when known.
// The clock is blamed when it is more than `toleranceSecs` off.
QString CertificateReason(long verifyResult, const QString& host, const QString& caFile,
                          std::optional<qint64> skewSecs, qint64 toleranceSecs = kClockToleranceSecs);

}  // namespace velorix::diagnostics
