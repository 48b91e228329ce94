#pragma once
// The one HTTP request layer of the program, over libcurl. Every request the program makes goes
// through here: the TLS range, the CA file, the connection, idle and whole-request limits, the
// redirect policy, the answer cap, the decoding of the answer and the error texts live in one place.

#include <QByteArray>
#include <QList>
#include <QString>

#include "net/Proxy.h"

#include <cstddef>
#include <optional>
#include <stdexcept>

typedef void CURL;

namespace velorix::net {

// The panel answers with a word or a short page; an answer past this is refused rather than
// growing until the program runs out of memory.
inline constexpr size_t kMaxAnswerBytes = 16u * 1024u * 1024u;
inline constexpr const char* kAnswerTooLarge = "The server's answer is larger than 16 MB";

inline constexpr const char* kCancelled = "Envio cancelado: o programa foi fechado durante o envio (vai de novo no próximo ciclo)";

// Cancelling: every request running now ends within about a second (libcurl's progress callback
// sees the flag), and every later one fails at once with kCancelled, until ResumeRequests. Used
// when the program closes in the middle of its work.
void CancelRequests();
void ResumeRequests();
// The calling thread makes no more requests: what the TLS library keeps for this thread is freed
// now, before the thread ends (a thread that ends before the program would otherwise leave it).
void EndRequestThread();
bool RequestsCancelled();

// The TLS versions a request may negotiate.
enum class TlsRange {
    From12,     // TLS 1.2 or later
    Only12,     // TLS 1.2 and nothing else
    From10To12  // TLS 1.0 to 1.2 (a panel host stuck on an old server)
};

// Milliseconds; 0 means no limit of that kind.
struct Limits {
    long connectMs = 0;
    // The longest wait without a byte moving either way; the transfer as a whole may take longer.
    long idleMs = 0;
    // The whole request, however steadily bytes keep trickling in.
    long totalMs = 0;
};

struct Request {
    QString url;
    QByteArray body;
    // Header lines in the order they go out ("Name: value"). "Expect:" is always added: no
    // 100-continue round trip for large bodies.
    QList<QByteArray> headers;
    // Redirects followed (at most 15), a POST re-sent with its body, and an https request never
    // sent on to plain http. Off: the redirect answer is the answer.
    bool followRedirects = false;
    TlsRange tls = TlsRange::Only12;
    Limits limits;
    // PEM bundle trusted for the server's certificate; empty: the system's trust store.
    QString caFile;
    // Direct, or through that proxy (the environment is never read here: see ResolveProxy). A
    // failure at the proxy names it and where it came from, with its password masked.
    ProxyRoute proxy;
};

struct Answer {
    long status = 0;
    QByteArray statusLine;  // of the last answer, e.g. "HTTP/1.1 200 OK"
    QString text;           // the body, decoded by the charset the answer declares (UTF-8 when none)
};

// How a probe of a server ended, by the step that failed.
enum class ProbeFailure {
    None,          // the server answered (whatever its status)
    BadAddress,    // not an http or https address
    Resolve,       // the server's name was not found
    ResolveProxy,  // the proxy's name was not found
    Connect,       // no TCP connection (refused, no route)
    Proxy,         // the proxy refused or failed the tunnel
    Timeout,       // no answer within the limits
    TlsHandshake,  // the TLS handshake failed (no TLS on that port, no common version)
    Certificate,   // the server's certificate was not accepted: see verifyResult
    CaFile,        // the CA file could not be read
    Other
};

// A failed request. For an answer whose status is not 2xx, what() is its status line and
// statusFailure() is true; otherwise what() is the transport's message.
class HttpError : public std::runtime_error {
public:
    explicit HttpError(const std::string& message, bool statusFailure = false, QString body = {})
        : std::runtime_error(message), statusFailure_(statusFailure), body_(std::move(body)) {}
    bool statusFailure() const { return statusFailure_; }
    // The body of a non-2xx answer, decoded as text.
    const QString& body() const { return body_; }

    // What the explanation of the failure reads: the step that failed (None for an answer with a
    // failing status), OpenSSL's verdict on the certificate, the answer's status, and the request
    // as it was made.
    ProbeFailure step = ProbeFailure::Other;
    long verifyResult = 0;
    long status = 0;
    QString url;
    ProxyRoute proxy;
    long timeoutMs = 0;  // the limit that ran out, for a Timeout

private:
    bool statusFailure_;
    QString body_;
};

// One request on a connection of its own, released with the call. Returns the final answer;
// throws HttpError on every failure, a non-2xx status included.
Answer Post(const Request& request);

// A handle kept for a whole run: cookies the server sets are kept in memory and sent back.
// Every request still opens a connection of its own.
class Session {
public:
    Session();
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    Answer post(const Request& request);

private:
    CURL* curl_ = nullptr;
};

struct ProbeResult {
    ProbeFailure failure = ProbeFailure::None;
    QString error;          // the transport's message when it failed
    long verifyResult = 0;  // OpenSSL's verification result (X509_V_*); 0 with a name mismatch
    long status = 0;        // of the answer
    QByteArray date;        // the answer's Date header; empty when none
};

// A HEAD of `request.url` with the request's TLS range, CA file, proxy and limits: name
// resolution, connection, TLS handshake and certificate checked, and nothing sent that the server
// keeps. `verify` false accepts any certificate (only to read the Date of a server whose
// certificate failed). Never throws.
ProbeResult Probe(const Request& request, bool verify = true);

// The answer bytes as text, by the charset the Content-Type declares (UTF-8 when none).
QString DecodeBody(const QByteArray& body, const QByteArray& contentType);

}  // namespace velorix::net
