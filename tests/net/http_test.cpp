// The request layer on its own, against the panel stand-in on loopback: what goes on the wire,
// which answers count as success, redirects, cookies, the limits, what is trusted, and the probe.
#include "ScopedEnv.h"
#include "net/Http.h"
#include "net/PanelSettings.h"
#include "tools/panel/PanelServer.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <optional>
#include <string>

using namespace velorix::net;
using velorix::panel::PanelOptions;
using velorix::panel::PanelServer;
using velorix::testing::ScopedEnv;
using PanelAnswer = velorix::panel::Answer;

namespace {

class Http : public ::testing::Test {
protected:
    void SetUp() override {
        panel.start();
        QFile out(ca);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(QByteArray::fromStdString(panel.certificatePem()));
    }

    // A POST to the panel, its certificate trusted; only a fault ends it early.
    Request to(const std::string& path) const {
        Request r;
        r.url = QString::fromStdString(panel.url(path));
        r.caFile = ca;
        r.limits = {20000, 0, 60000};
        return r;
    }

    QTemporaryDir dir;
    PanelServer panel;
    const QString ca = dir.filePath("panel-ca.pem");
};

// Exactly the body and the header lines given, over HTTP/1.1, a large body with no 100-continue
// round trip.
TEST_F(Http, PostsTheBodyAndTheHeadersAsGiven) {
    for (const qsizetype size : {qsizetype(0), qsizetype(3 * 1024 * 1024)}) {
        SCOPED_TRACE(size);
        panel.clear();
        Request r = to("/painel/1/api_vendas.php");
        r.body = QByteArray("{\"a\":\"ção\"}\r\n\0x", 18) + QByteArray(size, 'z');
        r.headers = {"Content-Type: application/json; charset=utf-8", "X-Loja: 7"};
        const Answer a = Post(r);
        EXPECT_EQ(a.status, 200);
        EXPECT_EQ(a.statusLine, "HTTP/1.1 200 OK");
        EXPECT_EQ(a.text, "OK");
        const auto got = panel.requests();
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0].method, "POST");
        EXPECT_EQ(got[0].version, "HTTP/1.1");
        EXPECT_EQ(got[0].body, r.body.toStdString());
        EXPECT_EQ(got[0].header("Content-Type"), "application/json; charset=utf-8");
        EXPECT_EQ(got[0].header("X-Loja"), "7");
        EXPECT_EQ(got[0].header("Content-Length"), std::to_string(r.body.size()));
        EXPECT_EQ(got[0].headerCount("Expect"), 0u);
    }
}

// Only a final 2xx is an answer; anything else is an error that says its status line and keeps the
// body, decoded.
TEST_F(Http, OnlyA2xxStatusIsAnAnswer) {
    const struct {
        int status;
        std::string body, contentType;
        const char* statusLine;
        QString text;
    } cases[] = {
        {200, "1", "text/html", "HTTP/1.1 200 OK", "1"},
        {201, "criado", "text/plain", "HTTP/1.1 201 Created", "criado"},
        {404, "n\xE3o achei", "text/html; charset=ISO-8859-1", "HTTP/1.1 404 Not Found", "não achei"},
        {500, "erro", "text/html", "HTTP/1.1 500 Internal Server Error", "erro"},
        // Not followed unless asked: the redirect is the answer.
        {302, "", "text/html", "HTTP/1.1 302 Found", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        PanelAnswer a;
        a.status = c.status;
        a.body = c.body;
        a.contentType = c.contentType;
        if (c.status == 302) a.location = panel.url("/outro.php");
        panel.setAnswer("/app.php", a);
        try {
            const Answer got = Post(to("/app.php"));
            EXPECT_LT(c.status, 300);
            EXPECT_EQ(got.status, c.status);
            EXPECT_EQ(got.statusLine, c.statusLine);
            EXPECT_EQ(got.text, c.text);
        } catch (const HttpError& e) {
            EXPECT_GE(c.status, 300);
            EXPECT_TRUE(e.statusFailure());
            EXPECT_STREQ(e.what(), c.statusLine);
            EXPECT_EQ(e.body(), c.text);
        }
    }
    EXPECT_EQ(panel.requests().size(), std::size(cases));
}

// Followed when asked: the POST is sent again with its body, whatever the redirect's status.
TEST_F(Http, AFollowedRedirectSendsThePostAgainWithItsBody) {
    for (const int status : {301, 302, 303, 307, 308}) {
        SCOPED_TRACE(status);
        panel.clear();
        panel.setAnswer("/lista.php", PanelAnswer::redirect(status, panel.url("/novo.php")));
        Request r = to("/lista.php");
        r.body = "[1,2]";
        r.followRedirects = true;
        EXPECT_EQ(Post(r).text, "OK");
        const auto got = panel.requests();
        ASSERT_EQ(got.size(), 2u);
        EXPECT_EQ(got[1].method, "POST");
        EXPECT_EQ(got[1].path, "/novo.php");
        EXPECT_EQ(got[1].body, "[1,2]");
    }
}

// What starts over https is never sent on over plain http; plain http may go on to https.
TEST_F(Http, AnHttpsRequestIsNotRedirectedToPlainHttp) {
    PanelOptions options;
    options.https = false;
    PanelServer plain(options);
    plain.start();
    panel.setAnswer("/lista.php", PanelAnswer::redirect(302, plain.url("/lista.php")));
    Request r = to("/lista.php");
    r.body = "[1]";
    r.followRedirects = true;
    try {
        Post(r);
        ADD_FAILURE() << "the redirect to plain http was followed";
    } catch (const HttpError& e) {
        EXPECT_FALSE(e.statusFailure()) << e.what();
    }
    EXPECT_TRUE(plain.requests().empty());

    plain.setAnswer("/lista.php", PanelAnswer::redirect(302, panel.url("/novo.php")));
    r.url = QString::fromStdString(plain.url("/lista.php"));
    EXPECT_EQ(Post(r).text, "OK");
    EXPECT_EQ(panel.requests().back().body, "[1]");
}

// A session sends back the cookies the panel set; a one-off request starts clean each time.
TEST_F(Http, ASessionKeepsTheCookiesAOneOffRequestDoesNot) {
    PanelAnswer login;
    login.body = "1";
    login.headers = {{"Set-Cookie", "PHPSESSID=abc123; Path=/"}, {"Set-Cookie", "loja=7; Path=/"}};
    panel.setAnswer("/app.php", login);

    Session session;
    session.post(to("/app.php"));
    session.post(to("/app1.php"));
    Post(to("/app.php"));
    Post(to("/app1.php"));
    const auto got = panel.requests();
    ASSERT_EQ(got.size(), 4u);
    EXPECT_EQ(got[0].headerCount("Cookie"), 0u);
    EXPECT_EQ(got[1].header("Cookie"), "PHPSESSID=abc123; loja=7");
    EXPECT_EQ(got[3].headerCount("Cookie"), 0u);
}

// A panel that takes the request and stays silent is given up on: the idle limit says how long
// nothing moved, the whole-request limit gives libcurl's timeout. Never a status failure.
TEST_F(Http, ASilentPanelEndsAtTheLimits) {
    PanelAnswer silent;
    silent.neverAnswer = true;
    panel.setAnswer("/app.php", silent);
    const struct {
        Limits limits;
        const char* message;
    } cases[] = {
        {{20000, 300, 60000}, "Read timed out (300 ms without data)"},
        {{20000, 0, 300}, "Operation timed out after"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        Request r = to("/app.php");
        r.limits = c.limits;
        try {
            Post(r);
            ADD_FAILURE() << "the silent panel answered";
        } catch (const HttpError& e) {
            EXPECT_TRUE(std::string(e.what()).starts_with(c.message)) << e.what();
            EXPECT_FALSE(e.statusFailure());
        }
    }
}

// With no CA file named, the standard environment (the variables curl's own tool and OpenSSL
// read) says what is trusted; without it the panel's own certificate is not. A named file wins.
TEST_F(Http, WithoutACaFileTheStandardEnvironmentIsTrusted) {
    // Whatever the machine running the tests trusts is not part of them.
    ScopedEnv noBundle("CURL_CA_BUNDLE", std::nullopt), noFile("SSL_CERT_FILE", std::nullopt),
        noDir("SSL_CERT_DIR", std::nullopt);
    Request r = to("/app.php");
    r.caFile.clear();
    EXPECT_THROW(Post(r), HttpError);
    for (const char* variable : {"CURL_CA_BUNDLE", "SSL_CERT_FILE"}) {
        SCOPED_TRACE(variable);
        ScopedEnv env(variable, ca.toLocal8Bit());
        EXPECT_EQ(Post(r).text, "1");
    }
    ScopedEnv env("CURL_CA_BUNDLE", "/nonexistent/bundle.pem");
    r.caFile = ca;
    EXPECT_EQ(Post(r).text, "1");
    EXPECT_EQ(panel.requests().size(), 3u);
}

// The probe names the step that failed, and sends nothing the panel keeps.
TEST_F(Http, TheProbeNamesTheStepThatFailed) {
    ScopedEnv noBundle("CURL_CA_BUNDLE", std::nullopt), noFile("SSL_CERT_FILE", std::nullopt),
        noDir("SSL_CERT_DIR", std::nullopt);
    PanelOptions options;
    options.https = false;
    PanelServer plain(options);
    plain.start();
    PanelAnswer silent;
    silent.neverAnswer = true;
    panel.setAnswer("/silencio.php", silent);
    // https to a server that speaks plain http, then to its port once closed.
    const QString plainPort = "https://127.0.0.1:" + QString::number(plain.port());
    const QString https = QString::fromStdString(panel.url("/app.php"));
    const struct {
        const char* name;
        QString url, caFile;
        bool verify;
        ProbeFailure failure;
    } cases[] = {
        {"the panel answers", https, ca, true, ProbeFailure::None},
        {"its certificate unchecked", https, dir.filePath("other.pem"), false, ProbeFailure::None},
        {"no such CA file", https, dir.filePath("other.pem"), true, ProbeFailure::CaFile},
        {"a certificate nobody vouches for", https, QString(), true, ProbeFailure::Certificate},
        {"no TLS on that port", plainPort + "/app.php", ca, true, ProbeFailure::TlsHandshake},
        {"not a web address", QStringLiteral("ftp://127.0.0.1/app.php"), ca, true, ProbeFailure::BadAddress},
        {"no answer in time", QString::fromStdString(panel.url("/silencio.php")), ca, true, ProbeFailure::Timeout},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Request r;
        r.url = c.url;
        r.caFile = c.caFile;
        r.limits = {20000, 0, c.failure == ProbeFailure::Timeout ? 300 : 60000};
        const ProbeResult got = Probe(r, c.verify);
        EXPECT_EQ(got.failure, c.failure) << got.error.toStdString();
        EXPECT_EQ(got.error.isEmpty(), c.failure == ProbeFailure::None) << got.error.toStdString();
        if (c.failure == ProbeFailure::None) {
            EXPECT_EQ(got.status, 405);  // the stand-in takes only POSTs
            EXPECT_TRUE(got.date.endsWith(" GMT")) << got.date.toStdString();
        }
        if (c.failure == ProbeFailure::Certificate) {
            EXPECT_NE(got.verifyResult, 0);
        }
    }
    plain.stop();
    Request closed;
    closed.url = plainPort;
    closed.limits = {20000, 0, 60000};
    EXPECT_EQ(Probe(closed).failure, ProbeFailure::Connect);
    for (const auto& request : panel.requests()) EXPECT_EQ(request.method, "HEAD");
    EXPECT_TRUE(plain.requests().empty());
}

// Nothing is trimmed or escaped in a detail upload's address.
TEST(UploadAddress, JoinsBaseCnpjAndFileAsTheyAre) {
    const struct {
        QString base, cnpj, file, url;
    } cases[] = {
        {"https://painel.loja.com.br/painel", "12345678000199", "api_vendas.php",
         "https://painel.loja.com.br/painel/12345678000199/api_vendas.php"},
        {"https://painel.loja.com.br/painel/", "123", "api_caixas.php",
         "https://painel.loja.com.br/painel//123/api_caixas.php"},
        {"https://painel.loja.com.br/painel", "", "api_vendas.php",
         "https://painel.loja.com.br/painel//api_vendas.php"},
    };
    for (const auto& c : cases) EXPECT_EQ(UploadUrl(c.base, c.cnpj, c.file), c.url);
}

TEST(AnswerDecoding, FollowsTheDeclaredCharset) {
    EXPECT_EQ(DecodeBody("\xE7", "text/html; charset=ISO-8859-1"), QStringLiteral("ç"));
    EXPECT_EQ(DecodeBody("\xC3\xA7", "text/html"), QStringLiteral("ç"));
    EXPECT_EQ(DecodeBody("1", "text/plain; charset=\"utf-8\""), "1");
}

}  // namespace
