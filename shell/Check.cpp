// The connection check with what the window holds.
#include "shell/Principal.h"

namespace velorix::shell {

diagnostics::CheckContext TForm1::checkContext() {
    // app.ini as on disk for what the window does not hold (the store server), its controls and
    // its panel settings over it.
    base::AppIni s = base::AppIni::load(settingsPath("app.ini"));
    controlsInto(s);
    diagnostics::CheckContext c =
        diagnostics::CheckContextFor(erp::BancoIni::load(settingsPath("Banco.ini")), s, platform_.clock);
    c.panel = panelSettings();
    return c;
}

diagnostics::CheckReport TForm1::btnTestarConexoesClick() {
    log(QStringLiteral("Testando as conexões..."));
    const diagnostics::CheckReport report = diagnostics::RunCheck(checkContext());
    CheckLines = report.text();
    for (const QString& line : CheckLines) log(line);
    return report;
}

}  // namespace velorix::shell
