#include "tools/panel/PanelServer.h"

#include <curl/curl.h>
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <future>
#include <thread>

using namespace velorix::panel;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

struct TempDir {
    fs::path path;
    TempDir() {
        std::string tmpl = (fs::temp_directory_path() / "velorix-panel-XXXXXX").string();
        if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
        path = tmpl;
    }
    ~TempDir() {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
    std::string operator/(const std::string& name) const { return (path / name).string(); }
};

struct Call {
    std::string url;
    std::string body;
    std::string method = "POST";
    std::vector<std::string> headers;
    std::string caFile;  // empty: the system's CA bundle
    bool verifyHost = true;
    bool verifyPeer = true;
    bool follow = false;
    long timeoutMs = 0;
};

struct Reply {
    CURLcode code = CURLE_OK;
    long status = 0;
    std::string body;
    std::vector<std::string> headerLines;

    size_t headerCount(const std::string& prefix) const {
        size_t n = 0;
        for (const auto& line : headerLines)
            if (line.rfind(prefix, 0) == 0) ++n;
        return n;
    }
};

size_t collect(char* data, size_t size, size_t count, void* out) {
    static_cast<std::string*>(out)->append(data, size * count);
    return size * count;
}

size_t collectHeader(char* data, size_t size, size_t count, void* out) {
    static_cast<std::vector<std::string>*>(out)->emplace_back(data, size * count);
    return size * count;
}

// A handle may be passed in to keep its cookies and connection between calls.
Reply perform(const Call& call, CURL* shared = nullptr) {
    CURL* curl = shared ? shared : curl_easy_init();
    Reply reply;
    curl_slist* headers = nullptr;
    for (const auto& h : call.headers) headers = curl_slist_append(headers, h.c_str());
    curl_easy_setopt(curl, CURLOPT_URL, call.url.c_str());
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    if (call.method != "GET") {
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, call.body.data());
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, static_cast<long>(call.body.size()));
        // A 307 must re-send the POST with its body.
        curl_easy_setopt(curl, CURLOPT_POSTREDIR, CURL_REDIR_POST_ALL);
    }
    if (call.method != "POST") curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, call.method.c_str());
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    if (!call.caFile.empty()) curl_easy_setopt(curl, CURLOPT_CAINFO, call.caFile.c_str());
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, call.verifyPeer ? 1L : 0L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, call.verifyHost ? 2L : 0L);
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, call.follow ? 1L : 0L);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, call.timeoutMs);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, collect);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &reply.body);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, collectHeader);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &reply.headerLines);
    reply.code = curl_easy_perform(curl);
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &reply.status);
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, nullptr);
    curl_slist_free_all(headers);
    if (!shared) curl_easy_cleanup(curl);
    return reply;
}

PanelOptions plainHttp() {
    PanelOptions o;
    o.https = false;
    return o;
}

}  // namespace

TEST(PanelServerTest, GeneratedCertificateIsTrustedOnlyAsCaFile) {
    TempDir dir;
    PanelOptions options;
    options.certOut = dir / "ca.pem";
    PanelServer panel(options);
    panel.start();
    ASSERT_TRUE(fs::exists(options.certOut));
    EXPECT_EQ(readWholeFile(options.certOut), panel.certificatePem());

    for (const std::string host : {"127.0.0.1", "localhost"}) {
        SCOPED_TRACE(host);
        const Reply r = perform({.url = "https://" + host + ":" + std::to_string(panel.port()) + "/app.php",
                                 .body = "email=a%40b.com&json=%7B%7D",
                                 .caFile = options.certOut});
        ASSERT_EQ(r.code, CURLE_OK) << curl_easy_strerror(r.code);
        EXPECT_EQ(r.status, 200);
        EXPECT_EQ(r.body, "1");
    }

    // The system's trust store does not know it.
    const Reply untrusted = perform({.url = panel.url("/app.php"), .body = "x=1"});
    EXPECT_EQ(untrusted.code, CURLE_PEER_FAILED_VERIFICATION);
}

// Each bad certificate must fail verification for its own fault, and only for it.
TEST(PanelServerTest, ExpiredAndWrongHostCertificatesFailVerification) {
    TempDir dir;
    struct Case {
        const char* name;
        CertificateOptions cert;
        bool asFiles;   // serve through the cert/key file options
        bool skipPeer;  // the relaxation that must make it work
        bool skipHost;
    };
    const Case cases[] = {
        {"expired", {.hosts = {"127.0.0.1"}, .validFrom = -48h, .validUntil = -24h}, false, true, false},
        {"wrong host", {.hosts = {"wrong.example"}}, true, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PanelOptions options;
        options.certOut = dir / "ca.pem";
        if (c.asFiles) {
            const CertificatePair pair = makeSelfSignedCertificate(c.cert);
            options.certFile = dir / "cert.pem";
            options.keyFile = dir / "key.pem";
            writeFileAtomically(options.certFile, pair.certPem);
            writeFileAtomically(options.keyFile, pair.keyPem);
            options.certOut = options.certFile;
        } else {
            options.certificate = c.cert;
        }
        PanelServer panel(options);
        panel.start();

        Call call{.url = panel.url("/app.php"), .body = "x=1", .caFile = options.certOut};
        EXPECT_EQ(perform(call).code, CURLE_PEER_FAILED_VERIFICATION);

        call.verifyPeer = !c.skipPeer;
        call.verifyHost = !c.skipHost;
        const Reply relaxed = perform(call);
        EXPECT_EQ(relaxed.code, CURLE_OK) << curl_easy_strerror(relaxed.code);
        EXPECT_EQ(relaxed.body, "1");
    }
}

TEST(PanelServerTest, DefaultAnswers) {
    PanelServer panel(plainHttp());
    panel.start();
    EXPECT_EQ(panel.baseUrl().rfind("http://127.0.0.1:", 0), 0u);
    struct Case {
        std::string method, path;
        long status;
        std::string body;  // "*" = any non-empty body but "1"
    } const cases[] = {
        {"POST", "/app.php", 200, "1"},
        {"POST", "/painel/app1.php", 200, "1"},
        {"POST", "/app2.php", 200, "1"},
        {"POST", "/api/12345678000199/api_vendas.php", 200, "*"},
        {"POST", "/api/12345678000199/api_abertura_caixa.php", 200, "*"},
        {"GET", "/app.php", 405, ""},
        {"PUT", "/app.php", 405, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.method + " " + c.path);
        const Reply r = perform({.url = panel.url(c.path), .body = "{}", .method = c.method});
        ASSERT_EQ(r.code, CURLE_OK);
        EXPECT_EQ(r.status, c.status);
        if (c.body == "*") {
            EXPECT_FALSE(r.body.empty());
            EXPECT_NE(r.body, "1");
        } else if (!c.body.empty()) {
            EXPECT_EQ(r.body, c.body);
        }
    }
    EXPECT_EQ(panel.requests().size(), std::size(cases));
}

TEST(PanelServerTest, OverridesStatusBodyCookiesAndRedirect) {
    PanelServer panel(plainHttp());
    panel.start();
    CURL* client = curl_easy_init();
    curl_easy_setopt(client, CURLOPT_COOKIEFILE, "");  // in-memory cookie store

    Answer refused;
    refused.body = " 0\r\n";
    refused.contentType = "text/plain";
    refused.headers = {{"Set-Cookie", "PHPSESSID=abc123; path=/"}, {"Set-Cookie", "lang=pt; path=/"}};
    panel.setAnswer("/app.php", refused);

    Reply r = perform({.url = panel.url("/app.php"), .body = "a=1"}, client);
    ASSERT_EQ(r.code, CURLE_OK);
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.body, " 0\r\n");
    EXPECT_EQ(r.headerCount("Set-Cookie: "), 2u);
    EXPECT_EQ(r.headerCount("Content-Type: text/plain"), 1u);

    // Back to the default; the cookies come back with the next request.
    panel.clearAnswer("/app.php");
    r = perform({.url = panel.url("/app.php"), .body = "a=2"}, client);
    EXPECT_EQ(r.body, "1");
    const std::string cookie = panel.requests().back().header("Cookie");
    EXPECT_NE(cookie.find("PHPSESSID=abc123"), std::string::npos) << cookie;
    EXPECT_NE(cookie.find("lang=pt"), std::string::npos) << cookie;
    curl_easy_cleanup(client);

    panel.setAnswer("/api/1/api_vendas.php", {.status = 500, .body = "erro"});
    r = perform({.url = panel.url("/api/1/api_vendas.php"), .body = "{}"});
    EXPECT_EQ(r.status, 500);
    EXPECT_EQ(r.body, "erro");

    // A followed 307 arrives again, body and all, at the new place.
    panel.clear();
    panel.setAnswer("/api/1/api_vendas.php", Answer::redirect(307, "/api/1/moved.php"));
    r = perform({.url = panel.url("/api/1/api_vendas.php"), .body = "{\"vendas\":[]}", .follow = false});
    EXPECT_EQ(r.status, 307);
    EXPECT_EQ(r.headerCount("Location: /api/1/moved.php"), 1u);
    r = perform({.url = panel.url("/api/1/api_vendas.php"), .body = "{\"vendas\":[]}", .follow = true});
    EXPECT_EQ(r.status, 200);
    const auto seen = panel.requests();
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[2].path, "/api/1/moved.php");
    EXPECT_EQ(seen[2].body, "{\"vendas\":[]}");
}

TEST(PanelServerTest, KeepsRawBodyAndHeaders) {
    PanelServer panel(plainHttp());
    panel.start();
    const std::string body = "email=a%40b&json=" + std::string("\0\x01\xff", 3) + "\r\nfim ção";
    const Reply r =
        perform({.url = panel.url("/api//api_vendas.php?x=1&y=%20"),
                 .body = body,
                 .headers = {"Content-Type: application/json; charset=utf-8",
                             "User-Agent: Mozilla/5.0 (Windows NT 10.0; Win64; x64)", "X-Mixed-Case: Keep This"}});
    ASSERT_EQ(r.code, CURLE_OK);
    ASSERT_TRUE(panel.waitForRequests(1, 5s));

    const RecordedRequest req = panel.requests().at(0);
    EXPECT_EQ(req.method, "POST");
    EXPECT_EQ(req.path, "/api//api_vendas.php");
    EXPECT_EQ(req.query, "x=1&y=%20");
    EXPECT_EQ(req.body, body);
    EXPECT_EQ(req.header("content-type"), "application/json; charset=utf-8");
    EXPECT_EQ(req.header("User-Agent"), "Mozilla/5.0 (Windows NT 10.0; Win64; x64)");
    EXPECT_EQ(req.header("Content-Length"), std::to_string(body.size()));
    auto exactName = [&](const std::string& name) {
        return std::count_if(req.headers.begin(), req.headers.end(), [&](const auto& h) { return h.first == name; });
    };
    EXPECT_EQ(exactName("X-Mixed-Case"), 1);
    EXPECT_EQ(req.headerCount("REMOTE_ADDR"), 0u);  // added by the library, not sent
    EXPECT_GT(req.arrival.time_since_epoch().count(), 0);

    panel.clear();
    EXPECT_TRUE(panel.requests().empty());
    EXPECT_FALSE(panel.waitForRequests(1, 0ms));
}

TEST(PanelServerTest, DelayedAndHeldAnswersEndWithClientTimeoutAndStop) {
    PanelServer panel(plainHttp());
    panel.start();
    panel.setAnswer("/late", {.body = "late", .delay = 200ms});
    panel.setAnswer("/very-late", {.body = "late", .delay = 10min});
    panel.setAnswer("/held", {.neverAnswer = true});

    Reply r = perform({.url = panel.url("/late"), .body = "x"});
    EXPECT_EQ(r.code, CURLE_OK);
    EXPECT_EQ(r.body, "late");

    for (const char* path : {"/very-late", "/held"}) {
        SCOPED_TRACE(path);
        r = perform({.url = panel.url(path), .body = "x", .timeoutMs = 300});
        EXPECT_EQ(r.code, CURLE_OPERATION_TIMEDOUT);
    }

    // One more held request whose client waits for ever: stop() must release it and return.
    panel.clear();
    auto client = std::async(std::launch::async, [&] { return perform({.url = panel.url("/held"), .body = "x"}); });
    ASSERT_TRUE(panel.waitForRequests(1, 30s));
    auto stopped = std::async(std::launch::async, [&] { panel.stop(); });
    // A generous bound only to report a hang instead of waiting for the ctest kill.
    if (stopped.wait_for(60s) != std::future_status::ready) {
        ADD_FAILURE() << "stop() hangs on a held request";
        std::_Exit(1);
    }
    EXPECT_FALSE(panel.isRunning());
    const Reply held = client.get();
    EXPECT_TRUE(held.code != CURLE_OK || held.status == 503) << held.status;
}

TEST(PanelServerTest, StoreDirectoryGetsNumberedFilesAndKeepsOldOnes) {
    TempDir dir;
    PanelOptions options = plainHttp();
    options.storeDir = dir / "requests";
    const std::string first = "email=x&json=" + std::string("\0\xff", 2) + "ção";
    {
        PanelServer panel(options);
        panel.start();
        perform({.url = panel.url("/app.php"), .body = first, .headers = {"X-Tag: one"}});
        perform({.url = panel.url("/api/9/api_lucro.php?k=v"), .body = "{\"lucro\":[]}"});
    }
    const fs::path store = options.storeDir;
    EXPECT_EQ(readWholeFile((store / "0001.body").string()), first);
    const std::string json1 = readWholeFile((store / "0001.json").string());
    EXPECT_NE(json1.find("\"method\": \"POST\""), std::string::npos) << json1;
    EXPECT_NE(json1.find("\"path\": \"/app.php\""), std::string::npos) << json1;
    EXPECT_NE(json1.find("[\"X-Tag\", \"one\"]"), std::string::npos) << json1;
    const std::string json2 = readWholeFile((store / "0002.json").string());
    EXPECT_NE(json2.find("\"path\": \"/api/9/api_lucro.php\""), std::string::npos) << json2;
    EXPECT_NE(json2.find("\"query\": \"k=v\""), std::string::npos) << json2;

    // A second run goes on after the files already there.
    {
        PanelServer panel(options);
        panel.start();
        perform({.url = panel.url("/app.php"), .body = "again"});
    }
    EXPECT_EQ(readWholeFile((store / "0001.body").string()), first);
    EXPECT_EQ(readWholeFile((store / "0003.body").string()), "again");
}

TEST(PanelProgramTest, ServesAnswersStoresAndStopsOnSigterm) {
    TempDir dir;
    int out[2];
    ASSERT_EQ(pipe(out), 0);
    const std::string ca = dir / "ca.pem", store = dir / "req";
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        dup2(out[1], STDOUT_FILENO);
        close(out[0]);
        close(out[1]);
        execl(VELORIX_PANEL_EXE, VELORIX_PANEL_EXE, "--port", "0", "--cert-out", ca.c_str(), "--store", store.c_str(),
              "--answer", "/app.php=200:0", static_cast<char*>(nullptr));
        _exit(127);
    }
    close(out[1]);
    FILE* lines = fdopen(out[0], "r");
    char line[256] = {};
    const bool gotLine = fgets(line, sizeof line, lines) != nullptr;
    if (!gotLine) kill(pid, SIGKILL);
    ASSERT_TRUE(gotLine) << "the program printed nothing";
    const std::string text(line);
    const std::string prefix = "velorix-panel listening on ";
    ASSERT_EQ(text.rfind(prefix + "https://127.0.0.1:", 0), 0u) << text;
    const std::string url = text.substr(prefix.size(), text.find('\n') - prefix.size());

    const Reply r = perform({.url = url + "/app.php", .body = "email=a&json=b", .caFile = ca});
    EXPECT_EQ(r.code, CURLE_OK) << curl_easy_strerror(r.code);
    EXPECT_EQ(r.body, "0");

    kill(pid, SIGTERM);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    fclose(lines);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    EXPECT_EQ(readWholeFile((fs::path(store) / "0001.body").string()), "email=a&json=b");
}
