// The connection check with what the window holds.
#include "shell/Principal.h"

#include "diagnostics/DiagnosticsBundle.h"

#include <QDir>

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
    CheckResults = report.lines;
    for (const QString& line : CheckLines) log(line);
    return report;
}

bool TForm1::btnGerarDiagnosticoClick() {
    const QString suggested = QDir::home().filePath(
        QStringLiteral("velorix-diagnostico-%1.tar.gz").arg(platform_.clock->now().toString("yyyyMMdd-HHmm")));
    const QString file = platform_.filePicker
                             ? platform_.filePicker->saveFileName(QStringLiteral("Gerar diagnóstico"), suggested,
                                                                  QStringLiteral("Arquivo tar.gz (*.tar.gz)"))
                             : QString();
    if (file.isEmpty()) return false;
    log(QStringLiteral("Gerando o diagnóstico..."));
    const diagnostics::CheckContext c = checkContext();
    const diagnostics::CheckReport report = diagnostics::RunCheck(c);
    const diagnostics::BundleContents contents = diagnostics::BundleFor(
        options_.dir, options_.stateDir, report, c.banco, base::AppIni::load(settingsPath("app.ini")),
        platform_.version->fileVersion(options_.executablePath), {QString::fromLatin1(UnlockCode)});
    QString error;
    if (!diagnostics::WriteBundle(file, contents, &error)) {
        log(QStringLiteral("O diagnóstico não foi gravado: %1; escolha outra pasta").arg(error));
        return false;
    }
    log(QStringLiteral("Diagnóstico gravado em %1: anexe-o ao chamado de suporte").arg(file));
    return true;
}

}  // namespace velorix::shell
