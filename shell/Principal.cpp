#include "shell/Principal.h"

#include "base/Formats.h"
#include "base/IniFile.h"
#include "base/PrivateFiles.h"
#include "base/StatePaths.h"
#include "base/VisibleText.h"
#include "erp/Empresa.h"
#include "platform/LogFile.h"
#include "shell/Status.h"
#include "summary/FormClient.h"
#include "summary/SampleDocument.h"

#include <QDir>

#include <cstdio>

namespace velorix {

namespace {
const QString kConfig = QStringLiteral("config");
}

TForm1::TForm1(Platform platform, FormOptions options, QObject* parent)
    : QObject(parent),
      platform_(std::move(platform)),
      options_(std::move(options)),
      IdHTTP1_(std::make_unique<FormClient>()) {
    Timer1.setInterval(1000);
    connect(&Timer1, &QTimer::timeout, this, [this] { guarded([this] { Timer1Timer(); }); });
    // The JSON tab's design-time text, sent until the first document of the run is built.
    Memo1.Text = SampleDocument();
    if (!options_.stateDir.isEmpty()) {
        logFile_ = std::make_unique<LogFile>(options_.stateDir);
        // The log cannot tell about itself: a refused link or an unwritable directory goes to the terminal.
        if (!logFile_->isOpen()) std::fprintf(stderr, "%s\n", logFile_->error().toUtf8().constData());
        for (const QString& w : DirectoryWarnings({options_.dir, options_.stateDir})) logFile("aviso", w);
        syncStatus = SyncStatus::load(statusFilePath());
    }
    StatusLines = StatusReport(syncStatus, logFilePath());
}

TForm1::~TForm1() {
    // No request may reach a window that is gone.
    if (listening_) platform_.instanceChannel->close();
}

QString TForm1::settingsPath(const QString& file) const { return QDir(options_.dir).filePath(file); }

net::PanelSettings TForm1::panelSettings() const {
    net::PanelSettings p = panel;
    p.endpointBase = edtEmpresa.Text;
    return p;
}

RoutineContext TForm1::routineContext() {
    return RoutineContext{[this](const QString& line) { log(line); }, platform_.clock, platform_.regional};
}

ConsultasContexto contextoDe(TForm1& form) {
    ConsultasContexto c;
    c.chkSincVendas = [&form] { return form.chkSincVendas.Checked; };
    c.chkSincNFe = [&form] { return form.chkSincNFe.Checked; };
    c.chkQualidade = [&form] { return form.chkQualidade.Checked; };
    c.clock = form.platform().clock;
    c.regional = form.platform().regional;
    c.Conexao = [&form] { return form.conexao().database(); };
    return c;
}

void TForm1::requestTermination() {
    terminationRequested_ = true;
    emit terminationRequestedSignal();
}

QString TForm1::logFilePath() const {
    return logFile_ ? logFile_->path() : QStringLiteral("(nenhum arquivo de log)");
}

QString TForm1::statusFilePath() const {
    return options_.stateDir.isEmpty() ? QString() : QDir(options_.stateDir).filePath(kStatusFileName);
}

void TForm1::logFile(const QString& tag, const QString& text) {
    if (logFile_) logFile_->write(platform_.clock->now(), tag, text);
}

void TForm1::showError(const QString& text) {
    logFile("erro", text);
    platform_.errors->showError(text);
}

void TForm1::balloon(const QString& text) {
    logFile("aviso", text);
    platform_.tray->showBalloon("Integrador", text);
}

void TForm1::recordOutcome(const QString& routine, const Outcome& outcome) {
    syncStatus.record(routine, platform_.clock->now(), outcome);
    if (cycle_) {
        cycle_->outcomes.append({routine, outcome});
    } else {
        publishStatus();
    }
}

void TForm1::publishStatus() {
    if (const QString path = statusFilePath(); !path.isEmpty()) {
        QString error;
        if (!MakePrivateDir(options_.stateDir) || !syncStatus.save(path, &error)) {
            logFile("erro", error.isEmpty() ? QStringLiteral("Unable to create %1").arg(options_.stateDir) : error);
        }
    }
    StatusLines = StatusReport(syncStatus, logFilePath());
    platform_.tray->setToolTip(TrayToolTip(syncStatus));
    platform_.tray->setStatus(TrayState(syncStatus));
    changed();
}

void TForm1::log(const QString& line) {
    Memo_log.add(line);
    logFile("log", line);
    emit logLine(line);
    emit stateChanged();
}

void TForm1::clearLog() {
    Memo_log.clear();
    emit stateChanged();
}

void TForm1::FormCreate() {
    starting_ = true;
    struct StartingEnds {
        bool& flag;
        ~StartingEnds() { flag = false; }
    } startingEnds{starting_};

    // 1. a second copy quits as soon as its event loop starts, without a window; it first asks the
    // running copy for its window, which a desktop without a tray has no other way back to
    InstanceChannel* channel = platform_.instanceChannel.get();
    if (platform_.singleInstance->isAlreadyRunning(UniqueMutexName)) {
        if (channel) channel->requestShow(UniqueMutexName);
        requestTermination();
    } else if (channel) {
        listening_ = channel->listen(UniqueMutexName, [this] { anotherCopyStarted(); });
    }

    // 4.-5. the ERP database
    Conexao_.close();
    Conexao_.setParams(BancoIni::load(settingsPath("Banco.ini")));
    QString error;
    if (!Conexao_.open(&error)) {
        log("Falha ao conectar Banco Local");
        log(error);
    } else {
        // The detail uploads need the CNPJ before the window is ever shown.
        try {
            loadEmpresa();
        } catch (const std::exception& e) {
            log(QString::fromUtf8(e.what()));
        }
    }

    // 6. the store database connection's parameters
    lercatalogo();
    if (Conexao_.connected()) erpReadAt_ = Conexao_.openings();

    // 7. settings
    abreConfig();
    // The sync period's pickers, once the boxes say which lists the cycle sends (the status file
    // was read when the form was made, so the first cycle already catches up).
    armSyncPeriod();

    // 8. automatic sync
    if (ligado == "S") {
        btnDesligar.Visible = true;
        editMinutos.Enabled = false;
        ApplicationEvents1Minimize();
        editMinutos.Text = tempo;
        FTimeRemaining = CountdownSeconds(tempo);
        lbcontagem.Caption =
            QString::asprintf("Próxima sincronização em: %.2d:%.2d", FTimeRemaining / 60, FTimeRemaining % 60);
        Timer1.start();
    } else {
        btn_ligar.Visible = true;
    }

    // 9. into the tray; without a tray the window is the only way in, so it stays on screen. The
    // tip gets its status line from the first cycle or store work of the run.
    platform_.tray->setToolTip(QString::fromUtf8(kTrayTitle));
    if (platform_.tray->available()) {
        Visible = false;
        Minimized = true;
        platform_.tray->setVisible(true);
        balloon(balloonText);
    } else {
        Visible = true;
        Minimized = false;
    }

    // 10. version label
    Labversao.Caption = QStringLiteral("Versão: ") + platform_.version->fileVersion(options_.executablePath);
    changed();
}

void TForm1::loadEmpresa() {
    const std::optional<erp::Empresa> e = erp::LerEmpresa(Conexao_.database());
    if (e) {
        vCNPJ = e->cnpj;
        DBEdit_fantasia.Text = e->fantasia;
        DBEdit_razao.Text = e->razao;
        // The tab shows these two in lower case, and the sign-up sends what the tab shows.
        DBEdit_cnpj.Text = e->cnpj.toLower();
        DBEdit_responsavel.Text = e->responsavel;
        DBEdit_email.Text = e->email.toLower();
    } else {
        vCNPJ.clear();
        for (TEdit* t : {&DBEdit_fantasia, &DBEdit_razao, &DBEdit_cnpj, &DBEdit_responsavel, &DBEdit_email})
            t->Text.clear();
    }
}

void TForm1::ensureErp() {
    Conexao_.ensureOpen();
    if (!Conexao_.connected() || erpReadAt_ == Conexao_.openings()) return;
    try {
        loadEmpresa();
    } catch (const std::exception& e) {
        log(QString::fromUtf8(e.what()));
    }
    lercatalogo();
    erpReadAt_ = Conexao_.openings();
    changed();
}

void TForm1::FormShow() {
    // An error here reaches the default error display; vCNPJ keeps its value.
    Conexao_.ensureOpen();
    loadEmpresa();
    changed();
}

void TForm1::FormClose() {}

void TForm1::abreConfig() {
    const IniFile ini = IniFile::load(settingsPath("app.ini"));
    // The defaults apply, but the user is told why the settings are gone; the file itself is
    // left alone (a save refuses to replace it).
    if (!ini.readError().isEmpty()) log(ini.readError());
    // A value with control characters (a NUL in a password, an escape sequence in an address)
    // would reach the requests and the log cut or altered: it is refused, and the user told.
    const auto text = [&](const char* key) {
        const QString v = ini.readString(kConfig, key, "");
        if (!HasControlCharacters(v)) return v;
        log(QStringLiteral("Configuração recusada: o valor da chave %1 do app.ini tem caracteres de controle "
                           "(invisíveis); o programa segue como se ela estivesse vazia. Corrija o valor no app.ini")
                .arg(QLatin1String(key)));
        return QString();
    };
    email = text("email");
    ligado = ini.readString(kConfig, "ligado", "");
    tempo = ini.readString(kConfig, "tempo", "");
    api = text("api");
    api2 = text("api2");
    editMinutos.Text = tempo;
    pnEmail.Text = email;
    edt_api.Text = api;
    edt_api2.Text = api2;
    edtEmpresa.Text = text("novoenvio");
    chkIniciarWindows.Checked = ini.readBool(kConfig, "inciarwindows", false);
    chkSincVendas.Checked = ini.readBool(kConfig, "SincVendas", false);
    chkSincNFe.Checked = ini.readBool(kConfig, "SincNFe", false);
    chk_notificacao.Checked = ini.readBool(kConfig, "notificacao", false);
    chkVendasApp.Checked = ini.readBool(kConfig, "VendasApp", false);
    chkPagareReceber.Checked = ini.readBool(kConfig, "PagareReceber", false);
    chkEstoqueUn.Checked = ini.readBool(kConfig, "Estoque_UND", false);
    chkEstoqueGeral.Checked = ini.readBool(kConfig, "Estoque_GERAL", false);
    chkQualidade.Checked = ini.readBool(kConfig, "Qualidade", false);
    chkCatalogo.Checked = ini.readBool(kConfig, "Catalogo", false);
    somPedido = text("som_pedido");
    // Not in the window: a private CA for the web panel.
    panel.caFile = text("certificado_ca");
    panel.proxy = text("proxy").trimmed();
    changed();
}

void TForm1::salvaConfiguracoes(const QString& liga) {
    // The whole file is written at once (temporary file + rename): a failure leaves the old one.
    IniFile ini = IniFile::load(settingsPath("app.ini"));
    ini.writeString(kConfig, "ligado", liga);
    ini.writeString(kConfig, "tempo", editMinutos.Text);
    ini.writeString(kConfig, "email", pnEmail.Text);
    ini.writeString(kConfig, "api", edt_api.Text);
    ini.writeString(kConfig, "api2", edt_api2.Text);
    ini.writeString(kConfig, "novoenvio", edtEmpresa.Text);
    ini.writeBool(kConfig, "inciarwindows", chkIniciarWindows.Checked);
    ini.writeBool(kConfig, "SincVendas", chkSincVendas.Checked);
    ini.writeBool(kConfig, "SincNFe", chkSincNFe.Checked);
    ini.writeBool(kConfig, "notificacao", chk_notificacao.Checked);
    ini.writeBool(kConfig, "VendasAPP", chkVendasApp.Checked);
    ini.writeBool(kConfig, "PagareReceber", chkPagareReceber.Checked);
    ini.writeBool(kConfig, "Estoque_UND", chkEstoqueUn.Checked);
    ini.writeBool(kConfig, "Estoque_GERAL", chkEstoqueGeral.Checked);
    ini.writeBool(kConfig, "Qualidade", chkQualidade.Checked);
    ini.writeBool(kConfig, "Catalogo", chkCatalogo.Checked);
    ini.save();
    InciarComWindows(chkIniciarWindows.Checked);
}

}  // namespace velorix
