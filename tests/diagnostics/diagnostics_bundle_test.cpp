// `velorix --check` and `velorix --diagnostics FILE` as a technician runs them: the built program
// over the real servers, the archive opened with tar, and no secret inside it.
#include "CheckFixture.h"
#include "ChildServer.h"
#include "base/SyncStatus.h"
#include "diagnostics/DiagnosticsBundle.h"
#include "net/Secrets.h"
#include "shell/Principal.h"
#include "store/StoreConnection.h"

#include <QDirIterator>
#include <QProcess>
#include <QRegularExpression>
#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace velorix;
using namespace velorix::base;
using namespace velorix::store;
using namespace velorix::shell;
using namespace velorix::testing;
using panel::PanelServer;

namespace {

constexpr int kWaitMs = 120000;

struct ProcessRun {
    int exitCode = -1;
    QString out, err;
};

ProcessRun run(const QString& program, const QStringList& args, const QProcessEnvironment& env = {}) {
    QProcess p;
    if (!env.isEmpty()) p.setProcessEnvironment(env);
    p.start(program, args);
    ProcessRun r;
    if (!p.waitForFinished(kWaitMs)) {
        p.kill();
        p.waitForFinished();
        return r;
    }
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

class CheckCommand : public ::testing::Test {
protected:
    static void SetUpTestSuite() { erp_ = ErpFixture::create(QStringLiteral("checkcmd")).release(); }
    static void TearDownTestSuite() {
        delete erp_;
        erp_ = nullptr;
    }

    void SetUp() override {
        ASSERT_TRUE(erp_);
        store = StoreDb::create(QStringLiteral("checkcmd"));
        seedShop(*erp_, *store);
        panel.start();
        writeFile(settings, "Banco.ini", erp_->bancoIni().toUtf8());
        writeFile(settings, "panel-ca.pem", QByteArray::fromStdString(panel.certificatePem()));
        env = QProcessEnvironment::systemEnvironment();
        env.insert("XDG_RUNTIME_DIR", runtime.path());
        env.insert("XDG_CONFIG_HOME", runtime.path());
    }

    void writeAppIni(const QByteArray& extra = {}) {
        writeFile(settings, "app.ini",
                  "[config]\r\napi=" + QByteArray::fromStdString(panel.url("/app.php")) +
                      "\r\nnovoenvio=" + QByteArray::fromStdString(panel.url("/painel")) +
                      "\r\ncertificado_ca=" + settings.filePath("panel-ca.pem").toUtf8() + "\r\nCatalogo=1\r\n" +
                      "catalogo_servidor=" + store->host().toUtf8() + ":" + QByteArray::number(store->port()) + "\r\n" +
                      extra);
    }

    ProcessRun velorix(const QStringList& args) {
        return run(VELORIX_EXE, args + QStringList{"--dir", settings.path()}, env);
    }

    static ErpFixture* erp_;
    std::unique_ptr<StoreDb> store;
    PanelServer panel;
    QTemporaryDir settings, runtime;
    QProcessEnvironment env;
};

ErpFixture* CheckCommand::erp_ = nullptr;

TEST_F(CheckCommand, ExitsZeroWithEveryComponentOkAndOneWhenThePanelIsDown) {
    writeAppIni();
    ProcessRun r = velorix({"--check"});
    ASSERT_EQ(r.exitCode, 0) << r.out.toStdString() << r.err.toStdString();
    const QStringList lines = r.out.trimmed().split('\n');
    ASSERT_EQ(lines.size(), 4) << r.out.toStdString();
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(lines[i].startsWith(QStringList{"ERP OK", "Painel OK", "Loja OK", QStringLiteral("Relógio OK")}[i]))
            << lines[i].toStdString();
    ASSERT_FALSE(panel.requests().empty());
    for (const auto& req : panel.requests()) EXPECT_EQ(req.method, "HEAD");

    panel.stop();
    r = velorix({"--check"});
    EXPECT_EQ(r.exitCode, 1) << r.out.toStdString();
    EXPECT_TRUE(r.out.contains(QRegularExpression(QStringLiteral("^Painel FALHA: 127.0.0.1:\\d+ recusou a conexão"),
                                                  QRegularExpression::MultilineOption)))
        << r.out.toStdString();
}

TEST_F(CheckCommand, TheDiagnosticsArchiveHoldsTheFilesAndNoSecret) {
    const QString proxyPassword = QStringLiteral("Prox-Senha#77");
    writeAppIni("proxy=http://tecnico:" + proxyPassword.toUtf8() + "@127.0.0.1:9/\r\n");
    const QString unlock = QString::fromLatin1(TForm1::UnlockCode);
    const QStringList secrets = {erp_->password(),  store->user(), store->database(),
                                 store->password(), proxyPassword, QString::fromUtf8(StoreConnection::BuiltInPassword)};
    // Log lines that carry every secret, as a careless line of an older version might have.
    QDir().mkpath(settings.filePath("log"));
    const QString leak = "2026-12-10T14:32:05-03:00 [log] " + secrets.join(" / ") + " codigo " + unlock + "\n";
    writeFile(settings, "log/velorix.log", leak.toUtf8());
    writeFile(settings, "log/velorix.1.log", "2026-12-09T10:00:00-03:00 [log] VENDAS OK\n" + leak.toUtf8());
    // The status file keeps a failure's text as it was: the same careless text there.
    SyncStatus status;
    status.record("VendasAPP", QDateTime(QDate(2026, 12, 10), QTime(14, 32, 5)), {false, 0, leak.trimmed()});
    ASSERT_TRUE(status.save(settings.filePath("log/status.json")));

    const QString archive = runtime.filePath("suporte.tar.gz");
    const ProcessRun r = velorix({"--diagnostics", archive});
    ASSERT_EQ(r.exitCode, 0) << r.out.toStdString() << r.err.toStdString();

    const ProcessRun list = run("tar", {"-tzf", archive});
    ASSERT_EQ(list.exitCode, 0) << list.err.toStdString();
    QStringList names;
    for (const QString& n : list.out.trimmed().split('\n')) names << n.section('/', 1);
    names.sort();
    EXPECT_EQ(names, (QStringList{"Banco.ini", "LEIAME.txt", "app.ini", "log/status.json", "log/velorix.1.log",
                                  "log/velorix.log", "verificacao.txt", "versoes.txt"}))
        << list.out.toStdString();

    QTemporaryDir out;
    ASSERT_EQ(run("tar", {"-xzf", archive, "-C", out.path()}).exitCode, 0);
    QMap<QString, QString> files;
    for (QDirIterator it(out.path(), QDir::Files, QDirIterator::Subdirectories); it.hasNext();) {
        const QString path = it.next();
        QFile f(path);
        f.open(QIODevice::ReadOnly);
        files[path.section('/', -1)] = QString::fromUtf8(f.readAll());
    }
    const QRegularExpression unlockToken("(?<!\\d)" + unlock + "(?!\\d)");
    for (auto it = files.begin(); it != files.end(); ++it) {
        for (const QString& s : secrets)
            EXPECT_FALSE(it.value().contains(s))
                << it.key().toStdString() << ": a secret of " << s.size() << " characters";
        EXPECT_FALSE(it.value().contains(unlockToken)) << it.key().toStdString();
    }
    EXPECT_TRUE(files["Banco.ini"].contains("PASS=***")) << files["Banco.ini"].toStdString();
    EXPECT_TRUE(files["Banco.ini"].contains("Path=" + erp_->path()));
    EXPECT_TRUE(files["app.ini"].contains("proxy=http://tecnico:***@127.0.0.1:9/")) << files["app.ini"].toStdString();
    EXPECT_TRUE(files["velorix.1.log"].startsWith("2026-12-09T10:00:00-03:00 [log] VENDAS OK\n"));
    // The status file goes cleaned and still reads as the status it was.
    const SyncStatus bundled = SyncStatus::load(out.filePath(list.out.section('/', 0, 0) + "/log/status.json"));
    const RoutineStatus* vendas = bundled.routine("VendasAPP");
    EXPECT_TRUE(vendas && vendas->lastFailure.startsWith("2026-12-10T14:32:05-03:00 [log] ***"));
    EXPECT_TRUE(files["verificacao.txt"].startsWith("ERP OK: ")) << files["verificacao.txt"].toStdString();
    for (const char* v :
         {"Velorix 6.", "Sistema: ", "Qt: 6.", "Cliente Firebird: ", "libcurl: ", "OpenSSL: ", "Cliente MariaDB: "})
        EXPECT_TRUE(files["versoes.txt"].contains(QRegularExpression(
            QStringLiteral("^%1\\S").arg(QRegularExpression::escape(v)), QRegularExpression::MultilineOption)))
            << v << "\n"
            << files["versoes.txt"].toStdString();
    for (const auto& req : panel.requests()) EXPECT_EQ(req.method, "HEAD");
}

// Old logs hold secrets no list knows (an earlier proxy password, a token in an address, the store's
// credentials while the ERP is down) and links may stand at the log's names: the bundle takes only
// the program's own regular files and cleans every text by rules; a short numeric ERP password
// leaves the dates alone.
TEST_F(CheckCommand, TheBundleCleansByRulesAndTakesOnlyTheProgramsOwnFiles) {
    writeFile(settings, "Banco.ini",
              "[BD]\r\nIP=127.0.0.1\r\nPORT=" + QByteArray::number(FreeLoopbackPort()) +
                  "\r\nPath=/dados/erp.fdb\r\nUSER=SYSDBA\r\nPASS=2026\r\n");
    writeFile(settings, "app.ini",
              "[config]\r\napi=https://painel.exemplo/app.php?token=Tk-9f8e7d6c\r\nCatalogo=1\r\n"
              "proxy=http://tecnico:Nova-Senha%4099@127.0.0.1:9/\r\n");
    QDir().mkpath(settings.filePath("log"));
    writeFile(settings, "log/velorix.log",
              "2026-12-10T14:32:05-03:00 [log] Falha no proxy http://tecnico:Senha-Antiga-55@127.0.0.1:9/\n"
              "2026-12-10T14:32:06-03:00 [log] senha do proxy: Nova-Senha@99\n"
              "2026-12-10T14:32:07-03:00 [log] enviando https://painel.exemplo/app.php?x=1&token=Tk-9f8e7d6c\n"
              "2026-12-10T14:32:08-03:00 [erro] Erro de conexão com o banco de dados do servidor Access denied for "
              "user 'loja_usr_x'@'10.0.0.2' to database 'loja_base_x'\n"
              "2026-12-10T14:32:09-03:00 [log] {\"senha\": \"Json-Segredo-1\", \"api_key\": 123456}\n");
    QTemporaryDir elsewhere;
    writeFile(elsewhere, "shadow", "SEGREDO-DE-FORA\n");
    for (const char* link : {"log/velorix.2.log", "log/velorix.7.log"})
        ASSERT_TRUE(QFile::link(elsewhere.filePath("shadow"), settings.filePath(link)));

    const QString archive = runtime.filePath("suporte.tar.gz");
    const ProcessRun r = velorix({"--diagnostics", archive});
    ASSERT_EQ(r.exitCode, 0) << r.out.toStdString() << r.err.toStdString();
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(archive).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(QDir(runtime.path()).entryList({".suporte*"}, QDir::Files | QDir::Hidden), QStringList());

    const ProcessRun list = run("tar", {"-tzf", archive});
    ASSERT_EQ(list.exitCode, 0) << list.err.toStdString();
    EXPECT_FALSE(list.out.contains("velorix.2.log") || list.out.contains("velorix.7.log")) << list.out.toStdString();
    const ProcessRun all = run("tar", {"-xzOf", archive});
    ASSERT_EQ(all.exitCode, 0) << all.err.toStdString();
    for (const char* secret : {"Senha-Antiga-55", "Nova-Senha", "Tk-9f8e7d6c", "loja_usr_x", "loja_base_x",
                               "Json-Segredo-1", "123456", "SEGREDO-DE-FORA"})
        EXPECT_FALSE(all.out.contains(secret)) << secret << " in:\n" << all.out.toStdString();
    EXPECT_TRUE(all.out.contains("PASS=***")) << all.out.toStdString();
    for (const char* kept : {"2026-12-10T14:32:05-03:00 [log] Falha no proxy http://tecnico:***@127.0.0.1:9/",
                             "2026-12-10T14:32:09-03:00 [log] {\"senha\": \"***\""})
        EXPECT_TRUE(all.out.contains(kept)) << kept << " not in:\n" << all.out.toStdString();
}

// The rules alone, on texts a list of known secrets cannot reach.
TEST(ScrubText, MasksByRuleAndKeepsDatesTimesAndNumbers) {
    const std::pair<QString, QString> cases[] = {
        {"via http://ana:s3@nh@proxy:3128/x e ftp://tok@host/", "via http://ana:***@proxy:3128/x e ftp://***@host/"},
        {"GET /a?id=7&api_key=abc123&b=2", "GET /a?id=7&api_key=***&b=2"},
        {"{\"password\":\"p\\\"q\",\"n\":1}", "{\"password\":\"***\",\"n\":1}"},
        {"PASS = 'x y' fim", "PASS = *** fim"},
        {"2026-12-13T10:20:30 codigo 2026 porta 12026", "2026-12-13T10:20:30 codigo *** porta 12026"},
        {"Access denied for user 'u1'@'h' to database 'd1'", "Access denied for user '***'@'h' to database '***'"},
        {"segredo%40lojaX e segredo@lojaX", "*** e ***"},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(diagnostics::ScrubText(in, {"2026", "segredo@lojaX"}), out) << in.toStdString();
}

TEST(RedactSettings, EmptiesTheSecretKeysAndKeepsEveryOtherLine) {
    const QByteArray in =
        "; comentario com PASS=nao-e-chave\r\n[BD]\r\nUSER=SYSDBA\r\nPASS=k#402719\r\n  pass = outra\r\nPath=/dados/erp.fdb\r\n"
        "[config]\r\nproxy=http://ana:s3nh%40x@proxy.loja:3128\r\nproxy_sem=http://proxy.loja:3128\r\ncatalogo_senha=abc\r\n"
        "senha_app=\r\napi=https://painel/app.php\r\n";
    const QByteArray expected =
        "; comentario com PASS=nao-e-chave\r\n[BD]\r\nUSER=SYSDBA\r\nPASS=***\r\n  pass = ***\r\nPath=/dados/erp.fdb\r\n"
        "[config]\r\nproxy=http://ana:***@proxy.loja:3128\r\nproxy_sem=http://proxy.loja:3128\r\ncatalogo_senha=***\r\n"
        "senha_app=\r\napi=https://painel/app.php\r\n";
    EXPECT_EQ(diagnostics::RedactSettings(in), expected);
}

TEST(RemoveSecrets, TakesASecretWhereItStandsOnItsOwn) {
    EXPECT_EQ(net::RemoveSecrets("codigo 7304, porta 17304, senha=loja-1 loja", {"7304", "loja-1", ""}),
              "codigo ***, porta 17304, senha=*** loja");
}

}  // namespace
