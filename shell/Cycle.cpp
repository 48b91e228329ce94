// The sync cycle and the notification it ends with.
#include "base/Formats.h"
#include "shell/Principal.h"

namespace velorix {

// One cycle's record: opened when the cycle starts, closed on every way out of it (an error that
// escapes included) with the cycle's line in the log file and the status saved.
class CycleScope {
public:
    explicit CycleScope(TForm1& form) : f(form) {
        f.cycle_.emplace();
        f.cycle_->start = f.platform_.clock->now();
        f.cycle_->timer.start();
        f.cycle_->mode = mode();
    }
    ~CycleScope() {
        TForm1::CycleRun run = std::move(*f.cycle_);
        f.cycle_.reset();
        CycleRecord record{run.start, f.platform_.clock->now(), run.mode, {}};
        QStringList parts;
        for (const auto& [routine, outcome] : run.outcomes) {
            if (!outcome.ok) record.failed << routine;
            QString part = routine + (outcome.ok ? QStringLiteral(" OK") : QStringLiteral(" FALHA"));
            if (outcome.ok && routine != QLatin1String("resumo")) part += " " + QString::number(outcome.records);
            parts << part;
        }
        f.syncStatus.setLastCycle(record);
        const double seconds = double(run.timer.elapsed()) / 1000.0;
        f.logFile("ciclo", QStringLiteral("modo %1, %2 s: %3")
                               .arg(run.mode, QString::number(seconds, 'f', 1),
                                    parts.isEmpty() ? QStringLiteral("nada enviado") : parts.join(", ")));
        f.publishStatus();
    }
    QString mode() const { return f.chkEstoqueGeral.Checked ? QStringLiteral("resumo") : QStringLiteral("detalhado"); }
    void setMode() { f.cycle_->mode = mode(); }

private:
    TForm1& f;
};

void TForm1::cxBtn_syncClick() {
    // 1. offline: a silent end (the log file alone says why nothing happened)
    if (!platform_.connectivity->isOnline()) {
        logFile("ciclo", QStringLiteral("computador sem conexão com a rede: ciclo não executado"));
        return;
    }
    CycleScope scope(*this);
    // A connection lost since the last cycle is reopened here; when it cannot be, the routines
    // below report it as before.
    ensureErp();

    // 2. the sync period, whole days
    DataInicio = QDateTime(MaskInicio.Date.date(), QTime(0, 0));
    DataFim = QDateTime(MaskFim.Date.date(), QTime(0, 0));
    if (chkPeriodo.Checked) {
        DataInicio = QDateTime(QDate(1900, 1, 1), QTime(0, 0));
        DataFim = QDateTime(QDate(9999, 12, 1), QTime(0, 0));
    }

    // The JSON tab's start-up text is a made-up sample: the first cycle of a run builds the shop's
    // own document before it sends one (later cycles stay one behind).
    if (!documentBuilt_) buildDocument();

    // 3.-4. the summary upload; a refusal ends the cycle
    if (!insere_dados()) {
        mensagens("Erro ao enviar os dados.");
        const QDateTime now = platform_.clock->now();
        const RegionalSettings rs = platform_.regional->settings();
        log("Erro ao enviar os dados.");
        log(now.date().toString(rs.shortDateFormat) + " - " + now.time().toString(rs.longTimeFormat));
        log("");
        return;
    }

    scope.setMode();
    // 5. in both modes the next cycle sends what is built here
    buildDocument();
    if (!chkEstoqueGeral.Checked) {
        // 6. detail mode, group by group as the boxes say at this moment
        if (!chkPeriodo.Checked && periodStart_.catchingUp() && DataInicio.date() == periodStart_.start) logCatchUp();
        if (chkPagareReceber.Checked) {
            contasapagar();
            receber();
        }
        if (chkQualidade.Checked) {
            produtos_mais();
            Qualidade();
            compras();
        }
        if (chkVendasApp.Checked) {
            consultarMovimentacaoCaixa();
            lucratividade();
            formadepagamento_nfce();
            formadepagamento();
            TotalVendas();
            TotalVendasFICAL();
        }
        markCompleteDetailCycle();
        lbDatahora.Caption =
            FormatDateTime("dd/mm/yyyy hh:nn:ss", platform_.clock->now(), platform_.regional->settings());
    }
    clearLog();
    // 7.
    mensagens(QStringLiteral("Nova sincronização :)"));
}

void TForm1::logCatchUp() {
    const RegionalSettings rs = platform_.regional->settings();
    auto day = [&rs](const QDate& d) { return FormatDateTime("dd/mm/yyyy", QDateTime(d, QTime(0, 0)), rs); };
    log(QStringLiteral("Recuperando envios desde ") + day(periodStart_.start));
    if (periodStart_.capped) {
        log(QStringLiteral("O último envio completo foi em %1, há mais de %2 dias: os dias anteriores a %3 não "
                           "são enviados. Para enviá-los, marque \"Enviar Completo\" e sincronize.")
                .arg(day(periodStart_.lastComplete))
                .arg(kMaxCatchUpDays)
                .arg(day(periodStart_.start)));
    }
}

void TForm1::markCompleteDetailCycle() {
    for (const auto& [routine, outcome] : cycle_->outcomes) {
        if (!outcome.ok) return;
    }
    // A period picked by hand that starts after the day due, or ends before today, leaves records
    // unsent: the next catch-up must still start where the last complete cycle was.
    const QDate today = cycle_->start.date();
    const PeriodStart due = SyncPeriodStart(syncStatus.lastCompleteDetailCycle, today);
    if (DataInicio.date() > due.start || DataFim.date() < today) return;
    syncStatus.lastCompleteDetailCycle = cycle_->start;
}

void TForm1::buildDocument() {
    json = GerarJSON();
    if (!json.isEmpty()) documentBuilt_ = true;
    if (json.isEmpty()) recordOutcome("resumo", {false, 0, QStringLiteral("Falha ao criar o resumo: ") + buildError_});
    Memo1.Text = json;
}

void TForm1::Label3Click() { insere_dados(); }

void TForm1::mensagens(const QString& mensagem) {
    if (chk_notificacao.Checked) platform_.tray->setVisible(true);
    balloonText = mensagem;
    // A balloon only appears while the icon is in the notification area.
    if (platform_.tray->isVisible()) balloon(balloonText);
    changed();
}

}  // namespace velorix
