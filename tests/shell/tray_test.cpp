// Tray, window, notifications, and what the shell asks the operating system.
#include "FormHarness.h"

#include "platform/linux/LinuxPlatform.h"

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QSignalSpy>

using namespace velorix;
using namespace velorix::platform;
using namespace velorix::shell;
using velorix::testing::FormHarness;

namespace {

using Balloon = std::pair<QString, QString>;

TEST(Tray, MinimiseHidesToTheTrayWhenAutomaticSyncIsOnAndEndsTheProgramOtherwise) {
    FormHarness on;
    on.write("app.ini", "[config]\r\nligado=S\r\ntempo=10\r\n");
    TForm1& f = on.make();
    f.Timer1.stop();
    on.fakes.tray->balloons.clear();
    on.fakes.tray->visible = false;
    f.Visible = true;
    f.ApplicationEvents1Minimize();
    EXPECT_FALSE(f.Visible);
    EXPECT_TRUE(f.Minimized);
    EXPECT_TRUE(on.fakes.tray->visible);
    ASSERT_FALSE(on.fakes.tray->balloons.isEmpty());
    EXPECT_EQ(on.fakes.tray->balloons.last(), Balloon("Integrador", "Velorix - SINCRONIZADOR"));
    EXPECT_FALSE(f.terminationRequested());

    // automatic sync off, also after "LIGAR" in this run
    FormHarness off;
    TForm1& g = off.make();
    g.btn_ligarClick();
    QSignalSpy ended(&g, &TForm1::terminationRequestedSignal);
    g.ApplicationEvents1Minimize();
    EXPECT_TRUE(g.terminationRequested());
    EXPECT_EQ(ended.count(), 1);
}

TEST(Tray, MenuCaptionFollowsTheFirstRestoreAndForceCloseSavesNothing) {
    FormHarness t;
    t.write("app.ini", "[config]\r\nligado=S\r\ntempo=10\r\n");
    TForm1& f = t.make();
    const QByteArray iniBefore = t.read("app.ini");
    EXPECT_EQ(f.SairdaAplicao1Caption, QStringLiteral("Sair da Aplicação"));

    f.RestaurarAplicao1Click();
    EXPECT_TRUE(f.Visible);
    EXPECT_FALSE(t.fakes.tray->visible);
    EXPECT_EQ(f.SairdaAplicao1Caption, "Minimizar para a bandeja");

    const auto balloons = t.fakes.tray->balloons.size();
    f.btFecharClick();
    EXPECT_FALSE(f.Visible);
    EXPECT_TRUE(t.fakes.tray->visible);
    EXPECT_EQ(t.fakes.tray->balloons.size(), balloons);  // no balloon
    EXPECT_EQ(f.SairdaAplicao1Caption, "Minimizar para a bandeja");

    f.TrayIcon1DblClick();
    EXPECT_TRUE(f.Visible);
    EXPECT_FALSE(t.fakes.tray->visible);

    ASSERT_TRUE(f.Timer1.isActive());
    f.ForaFechamento1Click();
    EXPECT_FALSE(f.Timer1.isActive());
    EXPECT_TRUE(f.terminationRequested());
    EXPECT_EQ(t.read("app.ini"), iniBefore);
}

// Without a tray a hidden window would have no way back until the next logon.
TEST(Tray, WithoutATrayHidingMinimisesInstead) {
    const std::pair<const char*, void (TForm1::*)()> handlers[] = {
        {"btFecharClick", &TForm1::btFecharClick},
        {"ApplicationEvents1Minimize", &TForm1::ApplicationEvents1Minimize},
    };
    for (const auto& [name, handler] : handlers) {
        SCOPED_TRACE(name);
        FormHarness t;
        t.write("app.ini", "[config]\r\nligado=S\r\ntempo=10\r\n");
        t.fakes.tray->isAvailable = false;
        TForm1& f = t.make();
        ASSERT_TRUE(f.Visible);
        QSignalSpy asked(&f, &TForm1::windowStateRequested);
        (f.*handler)();
        EXPECT_TRUE(f.Visible);
        EXPECT_TRUE(f.Minimized);
        EXPECT_EQ(asked.count(), 1);
        EXPECT_FALSE(f.terminationRequested());
    }
}

TEST(Tray, ALaterCopyBringsTheWindowBackOnlyWhereThereIsNoTray) {
    // a later copy asks, then ends as before
    FormHarness later;
    later.fakes.singleInstance->running = true;
    EXPECT_TRUE(later.make().terminationRequested());
    EXPECT_EQ(later.fakes.instanceChannel->requested, QStringList{TForm1::UniqueMutexName});
    EXPECT_TRUE(later.fakes.instanceChannel->listening.isEmpty());

    // with a tray the running copy stays where it is
    FormHarness tray;
    TForm1& f = tray.make();
    ASSERT_EQ(tray.fakes.instanceChannel->listening, QStringList{TForm1::UniqueMutexName});
    ASSERT_TRUE(tray.fakes.instanceChannel->onShowRequest);
    tray.fakes.instanceChannel->onShowRequest();
    EXPECT_FALSE(f.Visible);
    EXPECT_TRUE(tray.fakes.tray->visible);

    // without one its window comes back, minimised or not
    FormHarness bare;
    bare.fakes.tray->isAvailable = false;
    TForm1& g = bare.make();
    g.btFecharClick();
    ASSERT_TRUE(g.Minimized);
    QSignalSpy asked(&g, &TForm1::windowStateRequested);
    bare.fakes.instanceChannel->onShowRequest();
    EXPECT_TRUE(g.Visible);
    EXPECT_FALSE(g.Minimized);
    EXPECT_EQ(asked.count(), 1);

    // "DESLIGAR"'s restart: the new copy finds neither the lock nor the channel taken
    bare.fakes.messageBox->answer = true;
    g.btnDesligarClick();
    EXPECT_EQ(bare.fakes.launcher->restarts, 1);
    EXPECT_TRUE(bare.fakes.singleInstance->released);
    EXPECT_TRUE(bare.fakes.instanceChannel->listening.isEmpty());
}

TEST(Tray, TheTipIsTheProgramsNameWithTheLatestStatusOnASecondLine) {
    FormHarness t;
    t.fakes.clock->set(QDateTime(QDate(2026, 12, 10), QTime(9, 5)));
    TForm1& f = t.make();
    EXPECT_EQ(t.fakes.tray->toolTip, "Velorix - Sincronizador");

    // the store's work, outside a cycle, publishes at once
    f.recordOutcome("pedidos", {false, 0, "sem rede"});
    EXPECT_EQ(t.fakes.tray->toolTip, "Velorix - Sincronizador\n1 envio falhou (09:05)");
    f.recordOutcome("estoque", {false, 0, "sem rede"});
    EXPECT_EQ(t.fakes.tray->toolTip, "Velorix - Sincronizador\n2 envios falharam (09:05)");
    t.fakes.clock->set(QDateTime(QDate(2026, 12, 10), QTime(9, 20)));
    f.recordOutcome("pedidos", {true, 0, {}});
    f.recordOutcome("estoque", {true, 4, {}});
    EXPECT_EQ(t.fakes.tray->toolTip, QStringLiteral("Velorix - Sincronizador\nSincronizado às 09:20"));

    // the next run starts with the name alone, whatever the status file holds
    t.form.reset();
    t.fakes.tray->toolTip.clear();
    t.make();
    EXPECT_EQ(t.fakes.tray->toolTip, "Velorix - Sincronizador");
}

TEST(Tray, NotificationsNeedTheIconOrTheBox) {
    FormHarness t;
    TForm1& f = t.make();
    t.fakes.tray->visible = false;
    t.fakes.tray->balloons.clear();
    f.mensagens("Nova sincronização :)");
    EXPECT_TRUE(t.fakes.tray->balloons.isEmpty());
    f.chk_notificacao.Checked = true;
    f.mensagens("Erro ao enviar os dados.");
    EXPECT_TRUE(t.fakes.tray->visible);
    EXPECT_EQ(t.fakes.tray->balloons, QList<Balloon>{Balloon("Integrador", "Erro ao enviar os dados.")});
}

TEST(SystemInfo, UserNameMustFitTwentyFiveCharacters) {
    const std::pair<QString, QString> cases[] = {
        {"loja", "loja"},
        {QString(24, 'u'), QString(24, 'u')},
        {QString(25, 'u'), ""},
        {QString(40, 'u'), ""},
    };
    for (const auto& [name, expected] : cases) {
        FormHarness t;
        t.fakes.systemInfo->user = name;
        EXPECT_EQ(t.build().UsuarioLogado(), expected) << name.size();
    }
}

// The settings save applies start at logon through the real XDG entry.
TEST(StartAtLogon, EachSaveRegistersOrUnregistersAndAFailureReachesTheErrorDisplay) {
    FormHarness t;
    QTemporaryDir autostartDir;
    Platform p = t.fakes.platform();
    p.autostart = std::make_shared<platform::linux_platform::XdgAutostart>("/opt/velorix/velorix", autostartDir.path());
    TForm1& f = t.make(p);
    const QString entry = autostartDir.filePath("Velorix.desktop");

    f.chkIniciarWindows.Checked = true;
    f.btn_ligarClick();
    EXPECT_TRUE(QFileInfo::exists(entry));
    f.chkIniciarWindows.Checked = false;
    f.btn_ligarClick();
    EXPECT_FALSE(QFileInfo::exists(entry));

    // the entry's folder cannot be made: the file is saved, the failure shown
    QTemporaryDir blocked;
    QFile file(blocked.filePath("autostart"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    FormHarness u;
    Platform q = u.fakes.platform();
    q.autostart = std::make_shared<platform::linux_platform::XdgAutostart>("/opt/velorix/velorix", file.fileName());
    TForm1& g = u.make(q);
    g.chkIniciarWindows.Checked = true;
    g.guarded([&] { g.btn_ligarClick(); });
    EXPECT_EQ(u.appIni("inciarwindows"), "1");
    EXPECT_EQ(u.fakes.errors->shown, QStringList{"Failed to set data for 'Velorix'"});
}

}  // namespace
