// The desktop program's services.
#include "platform/gui/QtPlatform.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

using namespace velorix;
using namespace velorix::platform;

namespace {

// A program run with --dir must start at logon on that directory, as its restart does.
TEST(DesktopPlatform, StartAtLogonCarriesTheRestartArguments) {
    QTemporaryDir config;
    const bool had = qEnvironmentVariableIsSet("XDG_CONFIG_HOME");
    const QByteArray saved = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
    const Platform p = platform::gui::desktopPlatform("/opt/velorix/velorix", {"--dir", "/srv/loja"}, nullptr);
    had ? qputenv("XDG_CONFIG_HOME", saved) : qunsetenv("XDG_CONFIG_HOME");
    p.autostart->apply("Velorix", true);
    QFile entry(config.filePath("autostart/Velorix.desktop"));
    ASSERT_TRUE(entry.open(QIODevice::ReadOnly));
    EXPECT_TRUE(entry.readAll().contains("\nExec=\"/opt/velorix/velorix\" \"--dir\" \"/srv/loja\"\n"));
}

}  // namespace
