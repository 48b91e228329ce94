#pragma once
// The main window's state and routines. `TForm1` holds the controls' state (see Controls.h) and
// the long-lived objects; the widget class MainWindow only draws it and forwards clicks, so the
// headless modes and the tests run every routine without a display.

#include "base/AppIni.h"
#include "base/SyncStatus.h"
#include "diagnostics/ConnectionCheck.h"
#include "erp/Conexao.h"
#include "erp/ErpQuery.h"
#include "metrics/uConsultas.h"
#include "net/PanelSettings.h"
#include "platform/Platform.h"
#include "platform/RoutineContext.h"
#include "shell/Controls.h"
#include "shell/SyncPeriod.h"
#include "shell/WorkingHours.h"
#include "store/StoreConnection.h"

#include <QElapsedTimer>
#include <QObject>
#include <QSet>
#include <QTimer>
#include <memory>
#include <optional>

namespace velorix::summary {
class FormClient;
}
namespace velorix::platform {
class LogFile;
}
namespace velorix::uploads {
enum class DetailRoutineId;
}

namespace velorix::shell {

class TForm1;

// What the metric functions read of the window: its check boxes, its platform's clock and
// regional settings, its ERP connection, at the moment of each call.
metrics::ConsultasContexto contextoDe(TForm1& form);

// Where the settings files live; fixed for the run.
struct FormOptions {
    QString dir;             // directory of Banco.ini and app.ini
    QString executablePath;  // the program file (version label, autostart, restart)
    QString stateDir;        // the log files and the status file (StateDirectory); empty: none written
    // Standard output is the journal: every log-file entry goes there too, with its priority.
    bool journal = false;
};

class TForm1 : public QObject, public FormControls {
    Q_OBJECT
public:
    static constexpr const char* UniqueMutexName = "{357E4934-119E-4245-9838-59D0D7718500}";
    // The code typed into editSenha that unlocks the settings; never shown or packed anywhere.
    static constexpr const char* UnlockCode = "7304";

    TForm1(platform::Platform platform, FormOptions options, QObject* parent = nullptr);
    ~TForm1() override;

    // ---- life cycle
    void FormCreate();
    void FormShow();
    void FormClose();
    bool terminationRequested() const { return terminationRequested_; }
    void requestTermination();

    // ---- settings file
    void abreConfig();
    void salvaConfiguracoes(const QString& liga);
    // The window's settings (its edit boxes and option boxes) written over `s`: what a save stores.
    void controlsInto(base::AppIni& s) const;

    // ---- sync cycle and summary upload
    void cxBtn_syncClick();
    void Label3Click();
    bool insere_dados();
    void mensagens(const QString& mensagem);

    // ---- detail uploads (uploads/)
    void TotalVendas();
    void TotalVendasFICAL();
    void formadepagamento();
    void formadepagamento_nfce();
    void contasapagar();
    void receber();
    void lucratividade();
    void produtos_mais();
    void Qualidade();
    void compras();
    void consultarMovimentacaoCaixa();

    // How the web panel is reached: the CA file (app.ini "certificado_ca"), the proxy (app.ini
    // "proxy") and the request limits.
    // Its endpoint base is not kept here: panelSettings() takes it from edtEmpresa at each use.
    net::PanelSettings panel;
    net::PanelSettings panelSettings() const;

    // ---- scheduler
    void Timer1Timer();
    // The pickers of the next sync period, as start-up and every re-arm set them: MaskFim now,
    // MaskInicio the month's first day or, when a list the next cycle sends still owes records
    // of an earlier month, the earliest of those lists' starts (SyncPeriodStart). With MaskInicio
    // left as armed, each list then starts at its own start.
    void armSyncPeriod();
    void btn_ligarClick();
    void btnDesligarClick();
    // Keeps in the status file when the countdown as armed now gives the next cycle (--status).
    void noteNextCycle();

    // ---- tray and window
    void ApplicationEvents1Minimize();
    void btFecharClick();
    void TrayIcon1DblClick();
    void ShowApplication();
    void ChangeStatusWindow();
    void RestaurarAplicao1Click();
    void SairdaAplicao1Click();
    // Closes the main window, which ends the program.
    void Close();
    void ForaFechamento1Click();
    // A later copy of the program was started and asked for the window. Where there is a tray
    // this copy is reached through it and stays as it is; without one the window comes back.
    void anotherCopyStarted();

    // ---- start at logon, system information
    void InciarComWindows(bool Iniciar);
    QString ObterVersaoSO();
    QString UsuarioLogado();

    // ---- settings lock and scrambler
    void editSenhaChange();
    QString Crypt(const QString& Action, const QString& Src);

    // ---- online store link (store/)
    void lercatalogo();
    void Buscar_catalogo();
    void enviarprodutos();
    // The order alert played when no "som_pedido" is set: toque.wav beside the program (or in
    // ../share/velorix once installed).
    QString somPedidoPadrao() const;
    // The alert the order watch plays.
    QString somPedidoArquivo() const;
    store::StoreConnection ConexaoCATALOGO;
    QString somPedido;            // app.ini "som_pedido"; relative to the settings directory
    qint64 pedidosPendentes = 0;  // rows of the last order watch
    qint64 produtosEnviados = 0;  // products written by the last stock push
    QSet<QString> sharedBarcodesLogged;  // a barcode several products share is logged once a run

    // Runs a handler as the event loop would: an error that escapes it reaches the default
    // error display and the program goes on.
    template <typename F>
    void guarded(F&& f) {
        try {
            f();
        } catch (const std::exception& e) {
            showError(QString::fromUtf8(e.what()));
        }
    }
    // The default error display, with the text kept in the log file too.
    void showError(const QString& text);

    // ---- the log file and the status (beyond the window: what a technician reads later)
    // Writes one entry to the log file (when there is one); the activity log's lines go there by
    // themselves.
    void logFile(const QString& tag, const QString& text);
    // The outcome of one routine: kept in the status, and in the cycle running now; a failure with
    // its explanation, also in the log file.
    void recordOutcome(const QString& routine, const base::Outcome& outcome);
    // Why a routine failed and what to do (diagnostics' ExplainFailure); empty when its text says all.
    QString explainFailure(const QString& routine, const base::Outcome& outcome) const;
    base::SyncStatus syncStatus;
    QString logFilePath() const;
    QString statusFilePath() const;

    // ---- connection check ("Testar conexões", --check) and the diagnostics bundle
    // The check with the settings as they stand: Banco.ini and app.ini as on disk, the window's
    // addresses and boxes as they are now.
    diagnostics::CheckContext checkContext();
    // Runs the check and writes its lines to the activity log (and so to the log file).
    diagnostics::CheckReport btnTestarConexoesClick();
    QStringList CheckLines;  // the latest check's lines
    // Asks where to write the diagnostics archive (the save dialog) and writes it there, with the
    // check run now; its outcome goes to the activity log. False when nothing was written.
    bool btnGerarDiagnosticoClick();

    // ---- a job of the engine: what the window, the sync button and the tray say while it runs
    class JobScope {
    public:
        JobScope(TForm1& form, const QString& what);
        ~JobScope();
        JobScope(const JobScope&) = delete;
        JobScope& operator=(const JobScope&) = delete;

    private:
        TForm1& f;
        TButton syncButton_;
        bool outer_;
    };
    // The step the running job is at: "Sincronizando: vendas (9 de 11)…" (no count when `total`
    // is 0).
    void progress(const QString& step, int index = 0, int total = 0);
    // The program is closing: a cycle stops before its next routine.
    static bool stopping();

    // ---- the activity log
    void log(const QString& line);
    void clearLog();

    // Tells the view the state changed (call after a routine changed controls).
    void changed() { emit stateChanged(); }

    // Where a routine's lines go, and the clock and regional settings of their date-time texts.
    platform::RoutineContext routineContext();

    platform::Platform& platform() { return platform_; }
    const FormOptions& options() const { return options_; }
    erp::Conexao& conexao() { return Conexao_; }
    summary::FormClient& IdHTTP1() { return *IdHTTP1_; }
    QString settingsPath(const QString& file) const;
    // Loads the company row (qryEmpresa) into the tab "Empresa" and `vCNPJ`. Throws on a database error.
    void loadEmpresa();
    // Before a cycle or the store's work: the ERP connection reopened when it was lost, and what
    // start-up reads from the ERP (the company row with the CNPJ, the store credentials) read
    // again when it never was, or the connection is a new one since. An ERP server that comes up
    // after this computer (a morning start, a power cut) is then used as soon as it is there.
    void ensureErp();

    // ---- fields
    QDateTime DataInicio;
    QDateTime DataFim;
    quint32 Flags = 0;
    QString vCNPJ;
    qint32 FTimeRemaining = 0;
    QTimer Timer1;
    QString json;
    // Whether the last summary upload was accepted (the one-shot command line reports it).
    bool lastUploadAccepted = false;
    // The last cycle in one line: how it ended, its mode, time and routines (--sync-once ends with it).
    QString cycleSummary;

    // unit variables loaded by abreConfig
    QString email, ligado, tempo, api, api2;
    QString balloonText;

signals:
    void stateChanged();
    // The window should be closed (tray menu, "DESLIGAR"): ends the program.
    void closeRequested();
    // The view should show, hide or raise the window after the model's Visible flag.
    void windowStateRequested();
    void logLine(const QString& line);
    void terminationRequestedSignal();

private:
    friend class CycleScope;
    // A tray balloon, kept in the log file as well.
    void balloon(const QString& text);
    // Out of the way: into the tray, or minimised where there is no tray to come back from.
    void hideToTray();
    // Asks the view to follow Visible and Minimized; not during start-up, whose end state the
    // view takes once (an in-between minimise could leave the window minimised at start).
    void requestWindowState();
    bool starting_ = false;
    int jobDepth_ = 0;
    // The tray's tip as the status has it (a job's "sincronizando" goes over it while it runs).
    QString trayTip_ = QString::fromUtf8("Velorix - Sincronizador");
    void setTrayTip(const QString& text);
    QString job_;  // the running job's name
    // An error box of the scheduler's tick is on screen: a tick failing again meanwhile opens none.
    bool errorBoxOpen_ = false;
    OffHoursNotice offHours_;  // the evening's "fora do horário" line, once
    bool listening_ = false;  // this copy answers later copies
    // After a cycle or the store's work: the status file, the Status tab, the tray's tip and icon.
    void publishStatus();
    struct CycleRun {
        QDateTime start;
        QElapsedTimer timer;
        QString mode;
        QList<std::pair<QString, base::Outcome>> outcomes;
        // The period is the one armSyncPeriod put into the pickers: each list starts at its own start.
        bool ownStarts = false;
    };
    std::optional<CycleRun> cycle_;
    QString buildError_;  // why the last summary document could not be built
    bool documentBuilt_ = false;  // a summary document was built in this run
    QDate armedStart_;            // what armSyncPeriod last put into MaskInicio
    // The lists with a period that the next cycle sends, as the boxes stand now.
    QList<uploads::DetailRoutineId> periodListsInUse() const;
    // One detail upload of the table: in a cycle over the armed period from the list's own start,
    // and its delivery kept in the status when it covered everything the list owed.
    void runDetailUpload(uploads::DetailRoutineId id);
    // The log lines of a list whose period catches up.
    void logCatchUp(const QString& list, const PeriodStart& due);
    quint64 erpReadAt_ = 0;       // the connection's openings when the company row and the store credentials were read
    // GerarJSON into `json` and the JSON tab, its failure kept in the status.
    void buildDocument();
    std::unique_ptr<platform::LogFile> logFile_;
    platform::Platform platform_;
    FormOptions options_;
    erp::Conexao Conexao_;
    std::unique_ptr<summary::FormClient> IdHTTP1_;
    bool terminationRequested_ = false;

    // ---- summary document and company sign-up (summary/)
public:
    QString GerarJSON();
    bool insere_empresa();
    void cxButton_enviar_empresaClick();
    // The unit of the ERP figures and the query object it shares with the uploads. Declared
    // after the connection: built once it exists, released before it goes.
    metrics::uConsultas Consultas{contextoDe(*this)};
    erp::ErpQuery qryAux{Conexao_.database()};
};

}  // namespace velorix::shell
