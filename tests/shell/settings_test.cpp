// app.ini, Banco.ini and the status file: reading, saving, and what bad files do.
#include "FormHarness.h"
#include "base/IniFile.h"
#include "base/SyncStatus.h"
#include "erp/Conexao.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <gtest/gtest.h>
#include <new>
#include <random>
#include <stdexcept>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace velorix;
using namespace velorix::base;
using namespace velorix::erp;
using namespace velorix::shell;

namespace {

TEST(Settings, MissingFileLeavesEverythingEmptyAndOff) {
    velorix::testing::FormHarness h;
    TForm1& f = h.make();
    for (const TEdit* e : {&f.edt_api, &f.edt_api2, &f.edtEmpresa, &f.pnEmail, &f.editMinutos}) EXPECT_EQ(e->Text, "");
    for (const TCheckBox* c :
         {&f.chkIniciarWindows, &f.chkSincVendas, &f.chkSincNFe, &f.chk_notificacao, &f.chkVendasApp,
          &f.chkPagareReceber, &f.chkEstoqueUn, &f.chkEstoqueGeral, &f.chkQualidade, &f.chkCatalogo}) {
        EXPECT_FALSE(c->Checked) << c->Caption.toStdString();
    }
    EXPECT_FALSE(f.Timer1.isActive());
    EXPECT_TRUE(f.btn_ligar.Visible);
    EXPECT_EQ(f.lbcontagem.Caption, "....");
}

TEST(Settings, BooleansAndKeyCase) {
    const struct {
        QByteArray value;
        bool ticked;
    } cases[] = {{"1", true}, {"yes", false}, {"2", true},  {"0x1F", true}, {"0X10", true}, {"0", false},
                 {"", false}, {"0x", false},  {" 1", true}, {"-1", true},   {"1.5", false}};
    for (const auto& c : cases) {
        velorix::testing::FormHarness h;
        h.write("app.ini", "[CONFIG]\nqualidade=" + c.value + "\nVENDASAPP=1\n");
        TForm1& f = h.make();
        EXPECT_EQ(f.chkQualidade.Checked, c.ticked) << c.value.constData();
        EXPECT_TRUE(f.chkVendasApp.Checked);
    }
}

TEST(Settings, LoadsEveryKeyIntoItsControl) {
    velorix::testing::FormHarness h;
    h.write("app.ini",
            "[config]\r\nemail=a@b.c\r\nligado=N\r\ntempo=15\r\napi=https://p/app.php\r\napi2=https://p/app2.php\r\n"
            "novoenvio=https://p/api/\r\ninciarwindows=1\r\nSincVendas=1\r\nSincNFe=0\r\nnotificacao=1\r\n"
            "PagareReceber=1\r\nEstoque_UND=1\r\nEstoque_GERAL=1\r\nCatalogo=1\r\n");
    TForm1& f = h.make();
    EXPECT_EQ(f.pnEmail.Text, "a@b.c");
    EXPECT_EQ(f.editMinutos.Text, "15");
    EXPECT_EQ(f.edt_api.Text, "https://p/app.php");
    EXPECT_EQ(f.edt_api2.Text, "https://p/app2.php");
    EXPECT_EQ(f.edtEmpresa.Text, "https://p/api/");
    EXPECT_TRUE(f.chkIniciarWindows.Checked && f.chkSincVendas.Checked && f.chk_notificacao.Checked &&
                f.chkPagareReceber.Checked && f.chkEstoqueUn.Checked && f.chkEstoqueGeral.Checked &&
                f.chkCatalogo.Checked);
    EXPECT_FALSE(f.chkSincNFe.Checked);
}

// A value with control characters is refused, said in the log with its key, and taken as empty: a
// NUL would cut a password on its way to libcurl, an escape would reach the terminal.
TEST(Settings, AValueWithControlCharactersIsRefusedAndNamed) {
    struct Case {
        const char* key;
        QByteArray value;
    };
    const Case cases[] = {{"proxy", QByteArray("http://ana:se\0nha@10.0.0.1:3128", 31)},
                          {"api", "https://p/app.php\x1b]0;x\x07"},
                          {"email", "a@b.c\xe2\x80\xa8OK"},
                          {"novoenvio", "https://p/\x7f"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        velorix::testing::FormHarness h;
        h.write("app.ini", "[config]\r\ntempo=15\r\n" + QByteArray(c.key) + "=" + c.value + "\r\n");
        TForm1& f = h.make();
        EXPECT_TRUE(f.panel.proxy.isEmpty() && f.edt_api.Text.isEmpty() && f.pnEmail.Text.isEmpty() &&
                    f.edtEmpresa.Text.isEmpty());
        EXPECT_EQ(f.editMinutos.Text, "15");
        EXPECT_TRUE(f.Memo_log.Text.contains(QStringLiteral("Configuração recusada: o valor da chave %1 do app.ini")
                                                 .arg(QLatin1String(c.key))))
            << f.Memo_log.Text.toStdString();
    }
}

TEST(Settings, SaveWritesEveryKeyAndKeepsUnknownOnes) {
    velorix::testing::FormHarness h;
    h.write("app.ini", "; shop notes\r\n[config]\r\nvendasapp=0\r\nextra=keep me\r\ntempo=10\r\n[outra]\r\nx=1\r\n");
    TForm1& f = h.make();
    f.chkVendasApp.Checked = true;
    f.editMinutos.Text = "20";
    f.pnEmail.Text = "loja@x.com";
    f.chkIniciarWindows.Checked = true;
    f.salvaConfiguracoes("S");

    const IniFile ini = IniFile::load(h.path("app.ini"));
    EXPECT_EQ(ini.readString("config", "ligado", "?"), "S");
    EXPECT_EQ(ini.readString("config", "tempo", "?"), "20");
    EXPECT_EQ(ini.readString("config", "email", "?"), "loja@x.com");
    EXPECT_EQ(ini.readString("config", "extra", "?"), "keep me");
    EXPECT_EQ(ini.readString("outra", "x", "?"), "1");
    for (const char* key : {"api", "api2", "novoenvio", "SincVendas", "SincNFe", "notificacao", "PagareReceber",
                            "Estoque_UND", "Estoque_GERAL", "Qualidade", "Catalogo", "inciarwindows"}) {
        EXPECT_TRUE(ini.value("config", key).has_value()) << key;
    }
    const QByteArray text = h.read("app.ini");
    EXPECT_TRUE(text.contains("VendasAPP=1")) << text.constData();
    EXPECT_FALSE(text.contains("vendasapp=")) << text.constData();
    EXPECT_TRUE(text.startsWith("; shop notes"));
    // The start-at-logon choice is applied after the file is written.
    EXPECT_TRUE(h.fakes.autostart->isRegistered("Velorix"));
    // The in-memory switch keeps its start-up value until the next start.
    EXPECT_EQ(f.ligado, "");

    f.salvaConfiguracoes("N");
    EXPECT_EQ(IniFile::load(h.path("app.ini")).readString("config", "ligado", "?"), "N");
}

// Runs `f` as an unprivileged user when the test runs as root (root writes anywhere), and
// returns its exit status.
template <typename F>
int runUnprivileged(F f) {
    const pid_t pid = fork();
    if (pid == 0) {
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(99);
        _exit(f());
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 98;
}

TEST(Settings, SaveIntoReadOnlyDirectoryRaisesAndLeavesTheOldFile) {
    velorix::testing::FormHarness h;
    const QByteArray old = "[config]\r\nligado=N\r\ntempo=7\r\n";
    h.write("app.ini", old);
    TForm1& f = h.make();
    f.editMinutos.Text = "99";
    chmod(h.dir.path().toLocal8Bit().constData(), 0555);
    chmod(h.path("app.ini").toLocal8Bit().constData(), 0644);
    const int rc = runUnprivileged([&] {
        try {
            f.salvaConfiguracoes("S");
            return 1;
        } catch (const std::runtime_error& e) {
            return QString::fromUtf8(e.what()) == "Unable to write to " + h.path("app.ini") ? 0 : 2;
        }
    });
    chmod(h.dir.path().toLocal8Bit().constData(), 0755);
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(h.read("app.ini"), old);
    EXPECT_FALSE(h.fakes.autostart->isRegistered("Velorix"));
}

TEST(Settings, GarbageFilesDoNotCrashAndGiveDefaults) {
    QByteArray binary;
    for (int i = 0; i < 4096; ++i) binary += static_cast<char>((i * 131 + 7) & 0xFF);
    const QByteArray huge(10 << 20, 'x');
    const struct {
        const char* name;
        QByteArray appIni, bancoIni;
        QString tempo, email;  // app.ini as loaded
        QString user, pass;    // Banco.ini as loaded
        QByteArray kept;       // still in app.ini after a save
    } cases[] = {
        {"binary garbage", binary, binary, "", "", "SYSDBA", "k#402719", binary.left(binary.indexOf('\n'))},
        {"10 MB value", "[config]\nemail=" + huge + "\ntempo=3\n", "[BD]\nPASS=" + huge + "\nUSER=LOJA\n", "3",
         QString(2047, 'x'), "LOJA", QString(2047, 'x'), "email=" + QByteArray(2047, 'x') + "\r\n"},
        {"10 MB line without a key", "[config]\n" + huge + "\ntempo=3\n", "[BD]\n" + huge + "\nUSER=LOJA\n", "3", "",
         "LOJA", "k#402719", "\n" + huge + "\r\n"},
        {"a million short lines", "[config]\ntempo=3\n" + QByteArray("\nTEMPO=9\n").repeated(1 << 19),
         "[BD]\nUSER=LOJA\n" + QByteArray("\nuser=X\n").repeated(1 << 19), "3", "", "LOJA", "k#402719",
         "\r\nTEMPO=9\r\n\r\nTEMPO=9\r\n"},
        {"no section", "email=a@b.c\ntempo=3\n", "USER=LOJA\nPASS=x\n", "", "", "SYSDBA", "k#402719",
         "email=a@b.c\r\ntempo=3\r\n"},
        {"duplicate keys", "[config]\ntempo=3\nTEMPO=4\n[CONFIG]\ntempo=5\n", "[BD]\nUSER=LOJA\nuser=OUTRA\n", "3", "",
         "LOJA", "k#402719", "TEMPO=4\r\n[CONFIG]\r\ntempo=5\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        velorix::testing::FormHarness h;
        h.write("app.ini", c.appIni);
        h.write("Banco.ini", c.bancoIni);
        TForm1& f = h.make();
        EXPECT_EQ(f.editMinutos.Text, c.tempo);
        EXPECT_EQ(f.pnEmail.Text, c.email);
        const BancoIni banco = BancoIni::load(h.path("Banco.ini"));
        EXPECT_EQ(banco.user, c.user);
        EXPECT_EQ(banco.pass, c.pass);
        EXPECT_EQ(banco.path, "");
        EXPECT_TRUE(f.Memo_log.lines().contains("Falha ao conectar Banco Local"));
        // Nothing here is unreadable: no complaint beyond the connection's.
        EXPECT_EQ(f.Memo_log.lines().size(), 2) << f.Memo_log.Text.toStdString();

        // A save changes the value that is read back (the first of duplicates) and keeps the rest.
        f.editMinutos.Text = "42";
        f.salvaConfiguracoes("N");
        EXPECT_EQ(h.appIni("tempo"), "42");
        EXPECT_EQ(h.appIni("ligado"), "N");
        EXPECT_TRUE(h.read("app.ini").contains(c.kept));
    }
}

// A settings file that exists but cannot be read (a directory in its place, or no permission):
// the defaults, a line saying why, and a save that leaves the file alone instead of replacing the
// shop's settings with the defaults.
TEST(Settings, UnreadableFilesGiveDefaultsSayWhyAndAreNotOverwritten) {
    const QByteArray appIni = "[config]\r\nligado=S\r\ntempo=7\r\nemail=loja@x.com\r\nVendasAPP=1\r\n";
    const QByteArray bancoIni = "[BD]\r\nUSER=LOJA\r\nPath=/srv/erp.fdb\r\n";
    // 0 when everything holds, else the number of the first check that failed.
    auto check = [](velorix::testing::FormHarness& h) {
        TForm1& f = h.make();
        const QStringList log = f.Memo_log.lines();
        if (log.value(0) != "Falha ao conectar Banco Local") return 10;
        if (!log.value(1).startsWith("Unable to read " + h.path("Banco.ini") + ": ")) return 11;
        if (!log.value(2).startsWith("Unable to read " + h.path("app.ini") + ": ")) return 12;
        if (f.editMinutos.Text != "" || f.pnEmail.Text != "" || f.chkVendasApp.Checked || f.Timer1.isActive())
            return 13;
        // LIGAR: the save is refused and the user sees why.
        f.editMinutos.Text = "10";
        f.guarded([&] { f.btn_ligarClick(); });
        if (h.fakes.errors->shown != QStringList{"Unable to write to " + h.path("app.ini")}) return 14;
        if (h.fakes.autostart->isRegistered("Velorix")) return 15;
        return 0;
    };

    {
        SCOPED_TRACE("a directory in the files' place");
        velorix::testing::FormHarness h;
        ASSERT_TRUE(QDir(h.dir.path()).mkdir("app.ini") && QDir(h.dir.path()).mkdir("Banco.ini"));
        h.write("app.ini/keep.txt", "x");
        EXPECT_EQ(check(h), 0);
        EXPECT_EQ(h.read("app.ini/keep.txt"), "x");
    }
    {
        SCOPED_TRACE("no read permission");
        velorix::testing::FormHarness h;
        h.write("app.ini", appIni);
        h.write("Banco.ini", bancoIni);
        chmod(h.dir.path().toLocal8Bit().constData(), 0777);
        for (const char* file : {"app.ini", "Banco.ini"}) chmod(h.path(file).toLocal8Bit().constData(), 0);
        // Root reads anything: the check runs as an unprivileged user.
        EXPECT_EQ(runUnprivileged([&] { return check(h); }), 0);
        chmod(h.path("app.ini").toLocal8Bit().constData(), 0644);
        EXPECT_EQ(h.read("app.ini"), appIni);
        EXPECT_EQ(QDir(h.dir.path()).entryList(QDir::Files).size(), 2) << "no temporary file left behind";
    }
}

// What the saving child tells the parent, in memory both processes share. The child alternates
// between the two sets, starting with the one the file does not hold, so a save always changes it.
struct SaveProbe {
    std::atomic<int> inSave{0};     // 1 from just before a save is called until it has returned
    std::atomic<int> saving{0};     // the set of the save under way: 1 (a) or 2 (b)
    std::atomic<int> lastSaved{0};  // the set of the last save that returned, 0 before the first
    std::atomic<int> saves{0};      // saves that returned
};
static_assert(std::atomic<int>::is_always_lock_free);

// Saves the two sets alternately in a child, starting with the one the file does not hold, and
// kills it at random moments until 30 kills have landed inside a save. After each kill the file
// must hold one set whole (`readSet` gives 1 or 2, and reports anything else itself): the new one,
// or the old one where the kill came first. The file holds set 1 when this is called.
void KillDuringSaves(const std::function<void(int set)>& save, const std::function<int(int round)>& readSet,
                     std::uint32_t seed) {
    // How long one save takes here, so that the kills spread over the whole of one.
    const auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < 5; ++i) save(1);
    const auto saveNs = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - t0) / 5;

    void* shared = mmap(nullptr, sizeof(SaveProbe), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(shared, MAP_FAILED);
    SaveProbe& probe = *new (shared) SaveProbe;

    int fileSet = 1;  // the set the file holds between rounds
    int killedInSave = 0;
    bool keptOld = false, unchangedRound = false, changedRound = false;
    std::mt19937 rng(seed);
    for (int round = 0; killedInSave < 30 && round < 400; ++round) {
        probe.inSave = 0;
        probe.saving = 0;
        probe.lastSaved = 0;
        probe.saves = 0;
        const int firstSet = 3 - fileSet;
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            try {
                for (int set = firstSet;; set = 3 - set) {
                    probe.saving = set;
                    probe.inSave = 1;
                    save(set);
                    probe.lastSaved = set;
                    ++probe.saves;
                    probe.inSave = 0;
                }
            } catch (...) {
                _exit(3);
            }
        }
        // Let a random number of saves through (so that either set can be the old one), wait
        // until the next one is under way, then kill at a random moment of it.
        const int through = int(rng() % 4);
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while ((probe.saves < through || probe.inSave == 0) && std::chrono::steady_clock::now() < giveUp)
            std::this_thread::yield();
        const auto at = std::chrono::steady_clock::now() + std::chrono::nanoseconds(rng() % (saveNs.count() + 1));
        // Spun rather than slept: a sleep wakes up too coarsely to land inside a short save.
        while (std::chrono::steady_clock::now() < at) {}
        kill(pid, SIGKILL);
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "round " << round << ": status " << status;

        const int now = readSet(round);
        if (now != 1 && now != 2) return;
        // The child's last word says whether it died inside a save, and what was old and new.
        if (probe.inSave == 1) {
            ++killedInSave;
            const int newSet = probe.saving, oldSet = 3 - newSet;
            EXPECT_TRUE(now == oldSet || now == newSet) << "round " << round;
            keptOld = keptOld || now == oldSet;
        } else {
            EXPECT_EQ(now, probe.saves > 0 ? probe.lastSaved.load() : fileSet) << "round " << round;
        }
        (now == fileSet ? unchangedRound : changedRound) = true;
        fileSet = now;
    }
    munmap(shared, sizeof(SaveProbe));
    EXPECT_EQ(killedInSave, 30) << "too few kills landed inside a save";
    // Some kills found the old file still in place; and the saves before them did land, so some
    // rounds ended on the set they started with and some on the other.
    EXPECT_TRUE(keptOld);
    EXPECT_TRUE(unchangedRound && changedRound);
}

TEST(Settings, SaveKilledAtRandomMomentsLeavesOldOrNewSettings) {
    velorix::testing::FormHarness h;
    h.write("app.ini", "[config]\r\nligado=N\r\n");
    TForm1& f = h.make();
    // Two complete sets of settings; a save is either wholly one or wholly the other.
    const QString emailA = "a@" + QString(1500, 'a'), emailB = QString::fromUtf8("b\u00e7@") + QString(1800, 'b');
    auto save = [&](int set) {
        f.editMinutos.Text = set == 1 ? "11" : "22";
        f.pnEmail.Text = set == 1 ? emailA : emailB;
        f.edt_api.Text = set == 1 ? "https://a/app1.php" : "https://b/app1.php";
        f.salvaConfiguracoes("S");
    };
    auto readSet = [&](int round) {
        const IniFile ini = IniFile::load(h.path("app.ini"));
        const QString tempo = ini.readString("config", "tempo", "?");
        if (tempo != "11" && tempo != "22") {
            ADD_FAILURE() << "round " << round << ": " << h.read("app.ini").left(200).constData();
            return 0;
        }
        const int now = tempo == "11" ? 1 : 2;
        EXPECT_EQ(ini.readString("config", "email", "?"), now == 1 ? emailA : emailB) << "round " << round;
        EXPECT_EQ(ini.readString("config", "api", "?"), now == 1 ? "https://a/app1.php" : "https://b/app1.php");
        EXPECT_EQ(ini.readString("config", "ligado", "?"), "S");
        return now;
    };
    KillDuringSaves(save, readSet, 20261210);
}

// The status file the same way: it holds the start of the catch-up after a month's end, which a torn
// file would lose.
TEST(StatusFile, SaveKilledAtRandomMomentsLeavesOldOrNewStatus) {
    QTemporaryDir dir;
    const QString path = dir.filePath("status.json");
    // Two complete statuses, each told apart by its catch-up start and the same throughout.
    const auto catchUpStart = [](int set) { return QDateTime(QDate(2026, 11, set == 1 ? 28 : 30), QTime(8, 0)); };
    const auto failureText = [](int set, int routine) {
        return QStringLiteral("falha %1 da rotina %2: ").arg(set).arg(routine) + QString(150, set == 1 ? 'a' : 'b');
    };
    SyncStatus sets[3];
    for (int set : {1, 2}) {
        const QDateTime at = catchUpStart(set).addDays(2);
        for (int i = 0; i < 16; ++i)
            sets[set].record(QStringLiteral("rotina%1").arg(i), at, {false, 0, failureText(set, i)});
        sets[set].setLastCycle({at, at.addSecs(60), "detalhado", {"rotina0"}});
        sets[set].lastCompleteDetailCycle = catchUpStart(set);
    }
    const auto setOf = [&](const SyncStatus& s) {
        for (int set : {1, 2}) {
            if (s.lastCompleteDetailCycle != catchUpStart(set)) continue;
            bool whole =
                s.routines().size() == 16 && s.lastCycle() && s.lastCycle()->start == catchUpStart(set).addDays(2);
            for (int i = 0; i < 16; ++i) {
                const RoutineStatus* r = s.routine(QStringLiteral("rotina%1").arg(i));
                whole = whole && r && r->lastFailure == failureText(set, i);
            }
            return whole ? set : -set;
        }
        return 0;
    };
    ASSERT_TRUE(sets[1].save(path));
    ASSERT_EQ(setOf(SyncStatus::load(path)), 1);
    auto save = [&](int set) {
        if (!sets[set].save(path)) throw std::runtime_error("status not saved");
    };
    auto readSet = [&](int round) {
        const int now = setOf(SyncStatus::load(path));
        if (now != 1 && now != 2) {
            QFile f(path);
            f.open(QIODevice::ReadOnly);
            ADD_FAILURE() << "round " << round << ": neither status whole (" << now << "), " << f.size()
                          << " bytes: " << f.read(200).constData();
        }
        return now;
    };
    KillDuringSaves(save, readSet, 20261213);
}

TEST(IniFile, ValuesHoldingTheReplacementCharacterReadBackAsWritten) {
    // Found by fuzzing: a valid UTF-8 value holding U+FFFD was taken for old 8-bit text.
    IniFile ini;
    // Found by fuzzing too: a value starting with U+FEFF lost it.
    for (const QString& odd : {QString::fromUtf8("caminho \uFFFD \u00e7\u00e3o"), QString::fromUtf8("\uFEFF[bd] x")}) {
        ini.writeString("BD", "Path", odd);
        EXPECT_EQ(IniFile::parse(ini.serialize()).readString("BD", "Path", "?"), odd);
    }
    // Text in the old code page still reads as it did.
    EXPECT_EQ(IniFile::parse("[BD]\r\nPath=C:\\Dados\\a\xe7\xe3o.fdb\r\n").readString("BD", "Path", "?"),
              QString::fromUtf8("C:\\Dados\\a\u00e7\u00e3o.fdb"));
}

TEST(IniFile, OldCodePageReadsAsWindows1252AndAnUnchangedValueKeepsItsBytes) {
    // The euro, a dash, curly quotes, the five bytes Windows-1252 leaves undefined, a c-cedilla.
    const QByteArray file = "[config]\r\nemail=pre\x80o \x96 \x93x\x94 \x81\x8D\x8F\x90\x9D \xE7\r\n";
    IniFile ini = IniFile::parse(file);
    const QString read = ini.readString("config", "email", "?");
    EXPECT_EQ(read, QString::fromUtf8("pre\u20ACo \u2013 \u201Cx\u201D \u0081\u008D\u008F\u0090\u009D \u00E7"));
    ini.writeString("config", "email", read);
    EXPECT_EQ(ini.serialize(), file);
    // A changed value goes in UTF-8 and reads back as written.
    ini.writeString("config", "email", read + QString::fromUtf8(" \u2014"));
    EXPECT_EQ(IniFile::parse(ini.serialize()).readString("config", "email", "?"), read + QString::fromUtf8(" \u2014"));
}

TEST(Settings, AFileInTheOldCodePageIsShownRightAndSavedBackUnchanged) {
    velorix::testing::FormHarness h;
    const QByteArray email = "email=vendas\x96loja\x80@x.com";
    const QByteArray api = "api=https://painel.example/\x93" "app\x94\x81.php";
    h.write("app.ini", "[config]\r\n" + email + "\r\n" + api + "\r\n");
    TForm1& f = h.make();
    EXPECT_EQ(f.pnEmail.Text, QString::fromUtf8("vendas\u2013loja\u20AC@x.com"));
    EXPECT_EQ(f.edt_api.Text, QString::fromUtf8("https://painel.example/\u201Capp\u201D\u0081.php"));
    f.salvaConfiguracoes("S");
    const QByteArray text = h.read("app.ini");
    EXPECT_TRUE(text.contains("\r\n" + email + "\r\n")) << text.toHex(' ').constData();
    EXPECT_TRUE(text.contains("\r\n" + api + "\r\n")) << text.toHex(' ').constData();
}

TEST(IniFile, ALineHoldingOnlyAByteOrderMarkKeepsItsLineBreak) {
    // Found by fuzzing: such a line inside the file was written without its line break, so the
    // key written after it was glued to it and lost on the next read.
    IniFile ini = IniFile::parse("\xEF\xBB\xBF[BD]\r\nIP=10.0.0.1\r\n\xEF\xBB\xBF\r\n");
    ini.writeString("BD", "Path", "C:\\erp.fdb");
    const QByteArray text = ini.serialize();
    EXPECT_TRUE(text.startsWith("\xEF\xBB\xBF[BD]\r\n")) << text.constData();
    const IniFile back = IniFile::parse(text);
    EXPECT_EQ(back.readString("BD", "Path", "?"), "C:\\erp.fdb");
    EXPECT_EQ(back.readString("BD", "IP", "?"), "10.0.0.1");
    EXPECT_EQ(back.serialize(), text);
}

TEST(BancoIni, DefaultsAndValues) {
    velorix::testing::FormHarness h;
    BancoIni none = BancoIni::load(h.path("Banco.ini"));
    EXPECT_EQ(none.user, "SYSDBA");
    EXPECT_EQ(none.pass, "k#402719");
    EXPECT_EQ(none.port, "3050");
    EXPECT_EQ(none.ip, "");
    EXPECT_EQ(none.path, "");
    h.write("Banco.ini", "[bd]\nuser=LOJA\npass=s3nha\nport=3051\nip=10.0.0.5\npath=C:\\ERP\\DADOS.FDB\n");
    BancoIni b = BancoIni::load(h.path("Banco.ini"));
    EXPECT_EQ(b.user, "LOJA");
    EXPECT_EQ(b.port, "3051");
    EXPECT_EQ(b.ip, "10.0.0.5");
    EXPECT_EQ(b.path, "C:\\ERP\\DADOS.FDB");
}

TEST(BancoIni, AMissingFileSaysWhereItIsExpected) {
    // A first start after an install: the connection error names the file it looked for,
    // not an empty database path the technician never wrote.
    velorix::testing::FormHarness h;
    Conexao none;
    none.setParams(BancoIni::load(h.path("Banco.ini")));
    QString error;
    EXPECT_FALSE(none.open(&error));
    EXPECT_TRUE(error.startsWith("Banco.ini não encontrado: o programa o procura em " + h.path("Banco.ini") + "."))
        << error.toStdString();
    // Present but without a database path: the old message.
    h.write("Banco.ini", "[BD]\r\nIP=10.0.0.5\r\n");
    Conexao empty;
    empty.setParams(BancoIni::load(h.path("Banco.ini")));
    EXPECT_FALSE(empty.open(&error));
    EXPECT_EQ(error, "Database path (Path) is empty in Banco.ini");
}

}  // namespace
