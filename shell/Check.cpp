// The connection check and the diagnostics bundle, with what they read of the window.
#include "shell/Principal.h"

#include "base/Crypt.h"
#include "base/IniFile.h"
#include "diagnostics/DiagnosticsBundle.h"
#include "net/Proxy.h"
#include "net/Secrets.h"
#include "store/StoreConnection.h"
#include "store/StoreLink.h"

namespace velorix {

diagnostics::CheckContext TForm1::checkContext() {
    diagnostics::CheckContext c;
    c.banco = BancoIni::load(settingsPath("Banco.ini"));
    c.summaryUrl = edt_api.Text;
    c.panel = panelSettings();
    c.storeOn = chkCatalogo.Checked;
    const IniFile app = IniFile::load(settingsPath("app.ini"));
    c.storeServer = app.readString("config", "catalogo_servidor", "");
    c.storeTls = store::ReadStoreTls(app);
    c.clock = platform_.clock;
    return c;
}

diagnostics::CheckReport TForm1::btnTestarConexoesClick() {
    log(QStringLiteral("Testando as conexões..."));
    const diagnostics::CheckReport report = diagnostics::RunCheck(checkContext());
    CheckLines = report.text();
    for (const QString& line : CheckLines) log(line);
    return report;
}

QStringList TForm1::diagnosticSecrets(const diagnostics::CheckReport& report) const {
    QStringList s = report.secrets;
    const BancoIni b = BancoIni::load(settingsPath("Banco.ini"));
    s << b.pass;
    // A scrambled PASS is a secret in both forms.
    try {
        s << CryptText("D", b.pass);
    } catch (const std::exception&) {}
    s << QString::fromLatin1(UnlockCode) << QString::fromUtf8(StoreConnection::BuiltInPassword);
    // The proxy's password, from app.ini or from the environment (proxy=sistema).
    s << net::UrlPassword(IniFile::load(settingsPath("app.ini")).readString("config", "proxy", ""));
    for (const QString& v : net::ProxyVariables()) s << net::UrlPassword(qEnvironmentVariable(v.toLatin1().constData()));
    s.removeAll(QString());
    s.removeDuplicates();
    return s;
}

}  // namespace velorix
