#include "net/Http.h"

#include "net/Secrets.h"

#include <QStringDecoder>
#include <curl/curl.h>
#include <openssl/crypto.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <utility>

namespace velorix::net {

namespace {

void globalInit() {
    static const bool done = [] { return curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK; }();
    (void)done;
}

size_t appendBody(char* ptr, size_t size, size_t n, void* user) {
    auto* answer = static_cast<QByteArray*>(user);
    // Refusing the bytes ends the transfer with CURLE_WRITE_ERROR.
    if (size * n > kMaxAnswerBytes - static_cast<size_t>(answer->size())) return 0;
    answer->append(ptr, static_cast<qsizetype>(size * n));
    return size * n;
}

// Keeps the status line of the last answer: a redirect chain and a 100 Continue each bring their own.
size_t collectStatusLine(char* ptr, size_t size, size_t n, void* user) {
    const QByteArray line(ptr, static_cast<qsizetype>(size * n));
    if (line.startsWith("HTTP/")) *static_cast<QByteArray*>(user) = line.trimmed();
    return size * n;
}

std::atomic<bool> cancelled{false};

// The idle limit: the transfer ends when no byte has moved either way for that long (no limit
// when `limit` is zero). A cancel ends it too.
struct IdleWatch {
    std::chrono::steady_clock::time_point last = std::chrono::steady_clock::now();
    curl_off_t down = 0, up = 0;
    std::chrono::milliseconds limit{0};
    bool expired = false;
    bool cancelled = false;
};

int watchIdle(void* user, curl_off_t, curl_off_t dlnow, curl_off_t, curl_off_t ulnow) {
    auto* w = static_cast<IdleWatch*>(user);
    if (cancelled.load(std::memory_order_relaxed)) {
        w->cancelled = true;
        return 1;
    }
    if (w->limit.count() == 0) return 0;
    const auto now = std::chrono::steady_clock::now();
    if (dlnow != w->down || ulnow != w->up) {
        w->down = dlnow;
        w->up = ulnow;
        w->last = now;
        return 0;
    }
    if (now - w->last >= w->limit) {
        w->expired = true;
        return 1;
    }
    return 0;
}

struct SlistDeleter {
    void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};

long sslVersion(TlsRange tls) {
    switch (tls) {
        case TlsRange::From12: return CURL_SSLVERSION_TLSv1_2;
        case TlsRange::Only12: return long{CURL_SSLVERSION_TLSv1_2} | long{CURL_SSLVERSION_MAX_TLSv1_2};
        case TlsRange::From10To12: return long{CURL_SSLVERSION_TLSv1_0} | long{CURL_SSLVERSION_MAX_TLSv1_2};
    }
    return CURL_SSLVERSION_TLSv1_2;
}

// What a handle trusts when no CA file is named: libcurl's built-in bundle and directory.
struct DefaultTrust {
    QByteArray caInfo, caPath;
    bool hasCaInfo = false, hasCaPath = false;

    static const DefaultTrust& get() {
        static const DefaultTrust t = [] {
            DefaultTrust d;
            if (CURL* c = curl_easy_init()) {
                char* p = nullptr;
                if (curl_easy_getinfo(c, CURLINFO_CAINFO, &p) == CURLE_OK && p) d.caInfo = p, d.hasCaInfo = true;
                p = nullptr;
                if (curl_easy_getinfo(c, CURLINFO_CAPATH, &p) == CURLE_OK && p) d.caPath = p, d.hasCaPath = true;
                curl_easy_cleanup(c);
            }
            return d;
        }();
        return t;
    }
};

// The message of a failed request, without the proxy's password. A failure at the proxy says so:
// libcurl names no proxy when the proxy refuses the connection ("Failed to connect to 10.0.0.1
// port 3128"), which reads as if the panel were down.
std::string failureMessage(CURL* curl, CURLcode rc, const Request& r, const QString& raw) {
    if (r.proxy.direct()) return raw.toStdString();
    // libcurl quotes a proxy address, password included, when it cannot parse it.
    QString message = WithoutUrlPassword(raw, r.proxy.url);
    long tunnel = 0;
    curl_easy_getinfo(curl, CURLINFO_HTTP_CONNECTCODE, &tunnel);
    curl_off_t connected = 0;
    curl_easy_getinfo(curl, CURLINFO_CONNECT_TIME_T, &connected);
    // Through a proxy the program connects to nothing else: a refused or timed-out connection is
    // the proxy's, and so is a tunnel it would not open.
    const bool atProxy = rc == CURLE_COULDNT_RESOLVE_PROXY || rc == CURLE_COULDNT_CONNECT || rc == CURLE_PROXY ||
                         (rc == CURLE_OPERATION_TIMEDOUT && connected == 0) ||
                         (tunnel != 0 && (tunnel < 200 || tunnel > 299)) ||
                         message.contains(QLatin1String("proxy"), Qt::CaseInsensitive);
    if (atProxy) {
        message = QStringLiteral("Falha no %1 (%2): %3").arg(r.proxy.name(), r.proxy.advice(), message);
    }
    return message.toStdString();
}

// The strings libcurl was handed for one request must live until it ends.
struct HeldStrings {
    QByteArray url, proxy, ca, envFile, envDir;
};

// Certificate checks on, the TLS range, and what the server's certificate is checked against.
void applyTls(CURL* curl, const Request& r, HeldStrings& holder) {
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(curl, CURLOPT_SSLVERSION, sslVersion(r.tls));
    // No file named: the standard environment (as curl's own tool and OpenSSL read it), else
    // libcurl's built-in bundle and directory. Never "no bundle at all": that trusts a panel only
    // where the system also happens to have a certificate directory.
    const DefaultTrust& trust = DefaultTrust::get();
    holder.ca = r.caFile.toLocal8Bit();
    holder.envFile = qgetenv("CURL_CA_BUNDLE");
    if (holder.envFile.isEmpty()) holder.envFile = qgetenv("SSL_CERT_FILE");
    holder.envDir = qgetenv("SSL_CERT_DIR");
    if (!r.caFile.isEmpty()) {
        curl_easy_setopt(curl, CURLOPT_CAINFO, holder.ca.constData());
    } else if (!holder.envFile.isEmpty()) {
        curl_easy_setopt(curl, CURLOPT_CAINFO, holder.envFile.constData());
    } else {
        curl_easy_setopt(curl, CURLOPT_CAINFO, trust.hasCaInfo ? trust.caInfo.constData() : nullptr);
    }
    if (!r.caFile.isEmpty()) {
        // The named file replaces the system's store: no certificate directory beside it.
        curl_easy_setopt(curl, CURLOPT_CAPATH, nullptr);
#if LIBCURL_VERSION_NUM >= 0x075700
        // Without a directory libcurl would keep the file's certificates for a day: a file
        // changed while the program runs is read again at the next request.
        curl_easy_setopt(curl, CURLOPT_CA_CACHE_TIMEOUT, 0L);
#endif
    } else if (!holder.envDir.isEmpty()) {
        curl_easy_setopt(curl, CURLOPT_CAPATH, holder.envDir.constData());
    } else {
        curl_easy_setopt(curl, CURLOPT_CAPATH, trust.hasCaPath ? trust.caPath.constData() : nullptr);
    }
}

// What every request sets alike: the address, HTTP/1.1, the proxy, the connection and
// whole-request limits and the certificate checks.
void applyCommon(CURL* curl, const Request& r, const QString& url, HeldStrings& held) {
    held.url = url.toUtf8();
    held.proxy = r.proxy.url.toUtf8();
    curl_easy_setopt(curl, CURLOPT_URL, held.url.constData());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_1);
    // Always set, so libcurl never reads the environment on its own: "" is direct. The route was
    // decided already, no_proxy included, and what the messages say is what was done.
    curl_easy_setopt(curl, CURLOPT_PROXY, held.proxy.constData());
    curl_easy_setopt(curl, CURLOPT_NOPROXY, "");
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, r.limits.connectMs);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, r.limits.totalMs);
    applyTls(curl, r, held);
}

ProbeFailure failureOf(CURLcode rc, long connectCode) {
    switch (rc) {
        case CURLE_OK: return ProbeFailure::None;
        case CURLE_URL_MALFORMAT:
        case CURLE_UNSUPPORTED_PROTOCOL: return ProbeFailure::BadAddress;
        case CURLE_COULDNT_RESOLVE_HOST: return ProbeFailure::Resolve;
        case CURLE_COULDNT_RESOLVE_PROXY: return ProbeFailure::ResolveProxy;
        case CURLE_COULDNT_CONNECT: return ProbeFailure::Connect;
        case CURLE_OPERATION_TIMEDOUT: return ProbeFailure::Timeout;
        case CURLE_PROXY: return ProbeFailure::Proxy;
        case CURLE_SSL_CONNECT_ERROR: return ProbeFailure::TlsHandshake;
        case CURLE_PEER_FAILED_VERIFICATION: return ProbeFailure::Certificate;
        case CURLE_SSL_CACERT_BADFILE: return ProbeFailure::CaFile;
        default: break;
    }
    // A tunnel the proxy answered with anything but 200.
    if (connectCode != 0 && connectCode != 200) return ProbeFailure::Proxy;
    return ProbeFailure::Other;
}

// The error of a failed request, with what its explanation reads.
HttpError requestError(const std::string& message, const Request& r, ProbeFailure step, long timeoutMs = 0) {
    HttpError e(message);
    e.step = step;
    e.url = r.url;
    e.proxy = r.proxy;
    e.timeoutMs = timeoutMs;
    return e;
}

Answer perform(CURL* curl, const Request& r) {
    if (!curl) throw HttpError("HTTP client could not be created");
    if (cancelled.load()) throw HttpError(kCancelled);
    if (r.url.trimmed().isEmpty()) throw HttpError("URL is empty");

    std::unique_ptr<curl_slist, SlistDeleter> headers;
    auto addHeader = [&](const QByteArray& h) {
        curl_slist* l = curl_slist_append(headers.get(), h.constData());
        if (!l) throw HttpError("out of memory");
        headers.release();
        headers.reset(l);
    };
    for (const QByteArray& h : r.headers) addHeader(h);
    addHeader("Expect:");

    QByteArray body, statusLine;
    char errbuf[CURL_ERROR_SIZE] = {0};

    HeldStrings held;
    applyCommon(curl, r, r.url, held);
    curl_easy_setopt(curl, CURLOPT_POST, 1L);
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, r.body.constData());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(r.body.size()));
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, r.followRedirects ? 1L : 0L);
    if (r.followRedirects) {
        curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 15L);
        // A redirected POST is re-sent with its body: turning it into a bodiless GET would report
        // the data as delivered when it never arrived.
        curl_easy_setopt(curl, CURLOPT_POSTREDIR, static_cast<long>(CURL_REDIR_POST_ALL));
        // What goes out over https is never redirected to plain http, where anyone on the way reads it.
        const bool secure = r.url.trimmed().startsWith(QLatin1String("https:"), Qt::CaseInsensitive);
        curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, secure ? "https" : "http,https");
    }
    IdleWatch idle;
    idle.limit = std::chrono::milliseconds(std::max(0L, r.limits.idleMs));
    // Always watched: a cancel (the program closing) ends a request that would otherwise wait
    // for its limits.
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, watchIdle);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &idle);
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, appendBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, collectStatusLine);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &statusLine);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errbuf);

    const CURLcode rc = curl_easy_perform(curl);
    // Nothing of this call may outlive it in a handle that is kept.
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, nullptr);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, nullptr);
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, nullptr);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, nullptr);

    if (idle.cancelled) throw HttpError(kCancelled);
    if (idle.expired) {
        throw requestError("Read timed out (" + std::to_string(r.limits.idleMs) + " ms without data)", r,
                           ProbeFailure::Timeout, r.limits.idleMs);
    }
    if (rc == CURLE_WRITE_ERROR) throw requestError(kAnswerTooLarge, r, ProbeFailure::Other);
    if (rc != CURLE_OK) {
        long tunnel = 0;
        curl_easy_getinfo(curl, CURLINFO_HTTP_CONNECTCODE, &tunnel);
        curl_off_t connected = 0;
        curl_easy_getinfo(curl, CURLINFO_CONNECT_TIME_T, &connected);
        const ProbeFailure step = failureOf(rc, tunnel);
        HttpError e = requestError(
            failureMessage(curl, rc, r, QString::fromUtf8(errbuf[0] ? errbuf : curl_easy_strerror(rc))), r, step,
            step != ProbeFailure::Timeout ? 0 : connected == 0 && r.limits.connectMs > 0 ? r.limits.connectMs
                                                                                         : r.limits.totalMs);
        curl_easy_getinfo(curl, CURLINFO_SSL_VERIFYRESULT, &e.verifyResult);
        throw e;
    }

    Answer a;
    a.statusLine = statusLine;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &a.status);
    char* ctype = nullptr;
    curl_easy_getinfo(curl, CURLINFO_CONTENT_TYPE, &ctype);
    a.text = DecodeBody(body, ctype ? QByteArray(ctype) : QByteArray());
    if (a.status < 200 || a.status > 299) {
        const QByteArray line = statusLine.isEmpty() ? "HTTP status " + QByteArray::number(a.status) : statusLine;
        HttpError e(line.toStdString(), true, std::move(a.text));
        e.step = ProbeFailure::None;
        e.status = a.status;
        e.url = r.url;
        e.proxy = r.proxy;
        throw e;
    }
    return a;
}

}  // namespace

void CancelRequests() { cancelled.store(true); }
void ResumeRequests() { cancelled.store(false); }
bool RequestsCancelled() { return cancelled.load(); }
void EndRequestThread() { OPENSSL_thread_stop(); }

Answer Post(const Request& request) {
    globalInit();
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> handle(curl_easy_init(), &curl_easy_cleanup);
    return perform(handle.get(), request);
}

Session::Session() {
    globalInit();
    curl_ = curl_easy_init();
    if (!curl_) return;
    // An empty cookie file turns the in-memory cookie engine on for the life of the handle.
    curl_easy_setopt(curl_, CURLOPT_COOKIEFILE, "");
    // A new connection for every request (requests are minutes apart; servers drop idle ones
    // anyway). The handle keeps counting its silent retries over dead kept-alive connections for
    // its whole life, and after five of them a request failed at once with "Connection died"
    // although the server was up. Resetting the handle instead leaks its cookie-file list.
    curl_easy_setopt(curl_, CURLOPT_FORBID_REUSE, 1L);
}

Session::~Session() {
    if (curl_) curl_easy_cleanup(curl_);
}

Answer Session::post(const Request& request) { return perform(curl_, request); }

namespace {

// The Date header of the last answer.
size_t collectDate(char* ptr, size_t size, size_t n, void* user) {
    const QByteArray line(ptr, static_cast<qsizetype>(size * n));
    if (line.startsWith("HTTP/")) static_cast<QByteArray*>(user)->clear();
    if (line.size() > 5 && line.left(5).compare("date:", Qt::CaseInsensitive) == 0) {
        *static_cast<QByteArray*>(user) = line.mid(5).trimmed();
    }
    return size * n;
}

}  // namespace

ProbeResult Probe(const Request& r, bool verify) {
    globalInit();
    ProbeResult out;
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> handle(curl_easy_init(), &curl_easy_cleanup);
    CURL* curl = handle.get();
    if (!curl) {
        out.failure = ProbeFailure::Other;
        out.error = QStringLiteral("HTTP client could not be created");
        return out;
    }
    char errbuf[CURL_ERROR_SIZE] = {0};
    HeldStrings held;
    applyCommon(curl, r, r.url.trimmed(), held);
    curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
    if (!verify) {
        curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 0L);
        curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 0L);
    }
    IdleWatch watch;
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, watchIdle);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &watch);
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    QByteArray date;
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, collectDate);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &date);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errbuf);

    const CURLcode rc = curl_easy_perform(curl);
    // The buffers above go before the handle does.
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, nullptr);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, nullptr);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, nullptr);
    long connectCode = 0;
    curl_easy_getinfo(curl, CURLINFO_HTTP_CONNECTCODE, &connectCode);
    out.failure = failureOf(rc, connectCode);
    if (rc != CURLE_OK) out.error = QString::fromUtf8(errbuf[0] ? errbuf : curl_easy_strerror(rc));
    curl_easy_getinfo(curl, CURLINFO_SSL_VERIFYRESULT, &out.verifyResult);
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &out.status);
    out.date = date;
    return out;
}

QString DecodeBody(const QByteArray& body, const QByteArray& contentType) {
    QByteArray charset;
    const QByteArray lower = contentType.toLower();
    const qsizetype at = lower.indexOf("charset=");
    if (at >= 0) {
        charset = contentType.mid(at + 8);
        const qsizetype semi = charset.indexOf(';');
        if (semi >= 0) charset.truncate(semi);
        charset = charset.trimmed();
        if (charset.startsWith('"')) charset = charset.mid(1, charset.size() - 2);
    }
    if (!charset.isEmpty()) {
        QStringDecoder dec(charset.constData());
        if (dec.isValid()) return dec.decode(body);
    }
    return QString::fromUtf8(body);
}

}  // namespace velorix::net
