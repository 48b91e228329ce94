#include "shell/Principal.h"

#include "base/Formats.h"
#include "base/AppIni.h"
#include "base/PrivateFiles.h"
#include "base/StatePaths.h"
#include "base/VisibleText.h"
#include "diagnostics/Explain.h"
#include "erp/Empresa.h"
#include "platform/Journal.h"
#include "net/Http.h"
#include "platform/LogFile.h"
#include "shell/Status.h"
#include "summary/FormClient.h"
#include "summary/SampleDocument.h"

#include <QDir>

#include <cstdio>

namespace velorix::shell {

TForm1::TForm1(platform::Platform platform, FormOptions options, QObject* parent)
    : QObject(parent),
      platform_(std::move(platform)),
      options_(std::move(options)),
      IdHTTP1_(std::make_unique<summary::FormClient>()) {
    Timer1.setInterval(1000);
    connect(&Timer1, &QTimer::timeout, this, [this] { guarded([this] { Timer1Timer(); }); });
    // The JSON tab's design-time text, sent until the first document of the run is built.
    Memo1.Text = summary::SampleDocument();
    if (!options_.stateDir.isEmpty()) {
        logFile_ = std::make_unique<platform::LogFile>(options_.stateDir);
        // The log cannot tell about itself: a refused link or an unwritable directory goes to the terminal.
        if (!logFile_->isOpen()) std::fprintf(stderr, "%s\n", logFile_->error().toUtf8().constData());
        for (const QString& w : base::DirectoryWarnings({options_.dir, options_.stateDir})) logFile("aviso", w);
        syncStatus = base::SyncStatus::load(statusFilePath());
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

platform::RoutineContext TForm1::routineContext() {
    return platform::RoutineContext{[this](const QString& line) { log(line); }, platform_.clock, platform_.regional};
}

metrics::ConsultasContexto contextoDe(TForm1& form) {
    metrics::ConsultasContexto c;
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
    return options_.stateDir.isEmpty() ? QString() : QDir(options_.stateDir).filePath(base::kStatusFileName);
}

void TForm1::logFile(const QString& tag, const QString& text) {
    if (logFile_) logFile_->write(platform_.clock->now(), tag, text);
    if (options_.journal) platform::WriteJournal(tag, text);
}

void TForm1::showError(const QString& text) {
    logFile("erro", text);
    platform_.errors->showError(text);
}

void TForm1::balloon(const QString& text) {
    logFile("aviso", text);
    platform_.tray->showBalloon("Integrador", text);
}

QString TForm1::explainFailure(const QString& routine, const base::Outcome& o) const {
    // Without the error caught, the routine's own text is all there is (the panel's refusal).
    if (o.ok || !o.cause) return {};
    const bool store = routine == QLatin1String("pedidos") || routine == QLatin1String("estoque");
    const QString key = routine == QLatin1String("resumo") ? QStringLiteral("api") : QStringLiteral("novoenvio");
    diagnostics::Failure f = diagnostics::FailureOf(o.cause, Conexao_.params(), key, panel.caFile);
    if (store && f.part == diagnostics::FailurePart::Store)
        f.server = ConexaoCATALOGO.param(store::StoreParam::Server).value_or(QString());
    const QString why = diagnostics::ExplainFailure(f);
    return why == o.failure ? QString() : why;
}

void TForm1::recordOutcome(const QString& routine, const base::Outcome& given) {
    base::Outcome outcome = given;
    if (!outcome.ok) {
        // The failure with its explanation, where the journal's error priority finds it.
        outcome.explanation = explainFailure(routine, outcome);
        logFile("falha", routine + ": " +
                             (outcome.explanation.isEmpty() ? outcome.failure
                                                            : outcome.explanation + " (" + outcome.failure + ")"));
    }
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
        if (!base::MakePrivateDir(options_.stateDir) || !syncStatus.save(path, &error)) {
            logFile("erro",
                    error.isEmpty()
                        ? QStringLiteral("Não foi possível criar a pasta %1 do status: confira o dono e as permissões.")
                              .arg(options_.stateDir)
                        : error);
        }
    }
    StatusLines = StatusReport(syncStatus, logFilePath());
    setTrayTip(TrayToolTip(syncStatus));
    platform_.tray->setStatus(TrayState(syncStatus));
    changed();
}

void TForm1::setTrayTip(const QString& text) {
    trayTip_ = text;
    platform_.tray->setToolTip(text);
}

void TForm1::log(const QString& line) {
    Memo_log.add(line);
    logFile("log", line);
    emit logLine(line);
    emit stateChanged();
}

void TForm1::clearLog() {
    Memo_log.clear();
    ++LogClears;
    emit stateChanged();
}

TForm1::JobScope::JobScope(TForm1& form, const QString& what) : f(form), outer_(f.jobDepth_++ == 0) {
    if (!outer_) return;
    syncButton_ = f.cxBtn_sync;
    f.job_ = what;
    f.BusyText = what + QStringLiteral("…");
    f.BusyStep = f.BusyTotal = 0;
    f.cxBtn_sync.Enabled = false;
    f.cxBtn_sync.Caption = f.BusyText;
    f.platform_.tray->setToolTip(QString::fromUtf8(kTrayTitle) + "\n" + what.toLower());
    // The status's tip comes back when the job ends (the job may have changed it meanwhile).
    f.changed();
}

TForm1::JobScope::~JobScope() {
    if (--f.jobDepth_ > 0) return;
    f.job_.clear();
    f.BusyText.clear();
    f.BusyStep = f.BusyTotal = 0;
    f.cxBtn_sync = syncButton_;
    f.platform_.tray->setToolTip(f.trayTip_);
    f.changed();
}

void TForm1::progress(const QString& step, int index, int total) {
    if (jobDepth_ == 0) return;
    BusyText = job_ + ": " + step;
    if (total > 0) BusyText += QStringLiteral(" (%1 de %2)").arg(index).arg(total);
    BusyText += QStringLiteral("…");
    BusyStep = index;
    BusyTotal = total;
    changed();
}

bool TForm1::stopping() { return net::RequestsCancelled(); }

void TForm1::FormCreate() {
    starting_ = true;
    struct StartingEnds {
        bool& flag;
        ~StartingEnds() { flag = false; }
    } startingEnds{starting_};

    // 1. a second copy quits as soon as its event loop starts, without a window; it first asks the
    // running copy for its window, which a desktop without a tray has no other way back to
    platform::InstanceChannel* channel = platform_.instanceChannel.get();
    if (platform_.singleInstance->isAlreadyRunning(UniqueMutexName)) {
        if (channel) channel->requestShow(UniqueMutexName);
        requestTermination();
    } else if (channel) {
        listening_ = channel->listen(UniqueMutexName, [this] { anotherCopyStarted(); });
    }

    // 4.-5. the ERP database
    Conexao_.close();
    Conexao_.setParams(erp::BancoIni::load(settingsPath("Banco.ini")));
    QString error;
    if (!Conexao_.open(&error)) {
        log("Falha ao conectar Banco Local");
        log(error);
        // The log file (and the journal's error priority) gets why, and what to do.
        diagnostics::Failure why;
        why.part = diagnostics::FailurePart::Erp;
        why.error = error.simplified();
        why.opening = true;
        why.banco = Conexao_.params();
        logFile("falha", QStringLiteral("ERP: %1 (%2)").arg(diagnostics::ExplainFailure(why), why.error));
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
        FTimeRemaining = base::CountdownSeconds(tempo);
        lbcontagem.Caption =
            QString::asprintf("Próxima sincronização em: %.2d:%.2d", FTimeRemaining / 60, FTimeRemaining % 60);
        Timer1.start();
    } else {
        btn_ligar.Visible = true;
    }
    noteNextCycle();

    // 9. into the tray; without a tray the window is the only way in, so it stays on screen. The
    // tip gets its status line from the first cycle or store work of the run.
    setTrayTip(QString::fromUtf8(kTrayTitle));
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
    base::AppIni s = base::AppIni::load(settingsPath("app.ini"));
    // The defaults apply, but the user is told why the settings are gone; the file itself is
    // left alone (a save refuses to replace it).
    if (!s.readError().isEmpty()) log(s.readError());
    for (const QString& line : s.refuseControlCharacters()) log(line);
    email = s.email;
    ligado = s.ligado;
    tempo = s.tempo;
    api = s.api;
    api2 = s.api2;
    editMinutos.Text = tempo;
    pnEmail.Text = email;
    edt_api.Text = api;
    edt_api2.Text = api2;
    edtEmpresa.Text = s.novoenvio;
    chkIniciarWindows.Checked = s.inciarwindows;
    chkSincVendas.Checked = s.SincVendas;
    chkSincNFe.Checked = s.SincNFe;
    chk_notificacao.Checked = s.notificacao;
    chkVendasApp.Checked = s.VendasAPP;
    chkPagareReceber.Checked = s.PagareReceber;
    chkEstoqueUn.Checked = s.Estoque_UND;
    chkEstoqueGeral.Checked = s.Estoque_GERAL;
    chkQualidade.Checked = s.Qualidade;
    chkCatalogo.Checked = s.Catalogo;
    somPedido = s.som_pedido;
    // Not in the window: a private CA for the web panel and the proxy.
    panel.readFrom(s);
    changed();
}

void TForm1::controlsInto(base::AppIni& s) const {
    s.tempo = editMinutos.Text;
    s.email = pnEmail.Text;
    s.api = edt_api.Text;
    s.api2 = edt_api2.Text;
    s.novoenvio = edtEmpresa.Text;
    s.inciarwindows = chkIniciarWindows.Checked;
    s.SincVendas = chkSincVendas.Checked;
    s.SincNFe = chkSincNFe.Checked;
    s.notificacao = chk_notificacao.Checked;
    s.VendasAPP = chkVendasApp.Checked;
    s.PagareReceber = chkPagareReceber.Checked;
    s.Estoque_UND = chkEstoqueUn.Checked;
    s.Estoque_GERAL = chkEstoqueGeral.Checked;
    s.Qualidade = chkQualidade.Checked;
    s.Catalogo = chkCatalogo.Checked;
}

void TForm1::salvaConfiguracoes(const QString& liga) {
    // The whole file is written at once (temporary file + rename): a failure leaves the old one.
    base::AppIni s = base::AppIni::load(settingsPath("app.ini"));
    s.ligado = liga;
    controlsInto(s);
    s.save();
    InciarComWindows(chkIniciarWindows.Checked);
}

}  // namespace velorix::shell
