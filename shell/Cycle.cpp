// The sync cycle and the notification it ends with.
#include "base/Formats.h"
#include "shell/Principal.h"
#include "shell/Routines.h"

#include <optional>
#include <stdexcept>
#include <vector>

namespace velorix::shell {

namespace {

// The detail groups in the order the cycle runs them, each under its box; std::nullopt is the
// cash register movement, which has no period.
struct DetailGroup {
    TCheckBox TForm1::*box;
    std::vector<std::optional<uploads::DetailRoutineId>> uploads;
};

const std::vector<DetailGroup>& detailGroups() {
    using Id = uploads::DetailRoutineId;
    static const std::vector<DetailGroup> groups = {
        {&TForm1::chkPagareReceber, {Id::contasapagar, Id::receber}},
        {&TForm1::chkQualidade, {Id::produtos_mais, Id::Qualidade, Id::compras}},
        {&TForm1::chkVendasApp,
         {std::nullopt, Id::lucratividade, Id::formadepagamento_nfce, Id::formadepagamento, Id::TotalVendas,
          Id::TotalVendasFICAL}},
    };
    return groups;
}

}  // namespace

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
        base::CycleRecord record{run.start, f.platform_.clock->now(), run.mode, {}};
        QStringList parts;
        for (const auto& [routine, outcome] : run.outcomes) {
            if (!outcome.ok) record.failed << routine;
            QString part = routine + (outcome.ok ? QStringLiteral(" OK") : QStringLiteral(" FALHA"));
            if (outcome.ok && routine != QLatin1String("resumo")) part += " " + QString::number(outcome.records);
            parts << part;
        }
        f.syncStatus.setLastCycle(record);
        const double seconds = double(run.timer.elapsed()) / 1000.0;
        const QString line = QStringLiteral("modo %1, %2 s: %3")
                                 .arg(run.mode, QString::number(seconds, 'f', 1),
                                      parts.isEmpty() ? QStringLiteral("nada enviado") : parts.join(", "));
        f.logFile("ciclo", line);
        f.cycleSummary = (record.failed.isEmpty() ? QStringLiteral("Sincronização concluída, ")
                                                  : QStringLiteral("Sincronização com falhas, ")) + line;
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
        cycleSummary = QStringLiteral("Sincronização não executada: este computador está sem conexão com a rede "
                                      "(verifique o cabo ou o Wi-Fi)");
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
    progress(QStringLiteral("resumo"));
    if (!insere_dados()) {
        mensagens("Erro ao enviar os dados.");
        const QString stamp = routineContext().shortStamp();
        log("Erro ao enviar os dados.");
        log(stamp);
        log("");
        return;
    }

    scope.setMode();
    // Closing: what is left is sent by the next run.
    if (stopping()) return;
    // 5. in both modes the next cycle sends what is built here
    progress(QStringLiteral("resumo para o próximo ciclo"));
    buildDocument();
    if (!chkEstoqueGeral.Checked) {
        // 6. detail mode, group by group as the boxes say at this moment
        cycle_->ownStarts = !chkPeriodo.Checked && DataInicio.date() == armedStart_;
        int total = 0, step = 0;
        for (const DetailGroup& g : detailGroups()) {
            if ((this->*g.box).Checked) total += int(g.uploads.size());
        }
        for (const DetailGroup& g : detailGroups()) {
            if (!(this->*g.box).Checked) continue;
            for (const std::optional<uploads::DetailRoutineId>& id : g.uploads) {
                if (stopping()) return;
                progress(id ? uploads::StatusName(uploads::DetailRoutineOf(*id)) : QStringLiteral("abertura_caixa"),
                         ++step, total);
                if (id) {
                    runDetailUpload(*id);
                } else {
                    consultarMovimentacaoCaixa();
                }
            }
        }
        lbDatahora.Caption =
            base::FormatDateTime("dd/mm/yyyy hh:nn:ss", platform_.clock->now(), platform_.regional->settings());
    }
    clearLog();
    // 7.
    mensagens(QStringLiteral("Nova sincronização :)"));
}

QList<uploads::DetailRoutineId> TForm1::periodListsInUse() const {
    QList<uploads::DetailRoutineId> lists;
    if (chkEstoqueGeral.Checked) return lists;
    for (const DetailGroup& g : detailGroups()) {
        if (!(this->*g.box).Checked) continue;
        for (const std::optional<uploads::DetailRoutineId>& id : g.uploads) {
            if (id) lists << *id;
        }
    }
    return lists;
}

void TForm1::runDetailUpload(uploads::DetailRoutineId id) {
    const uploads::DetailRoutine& r = uploads::DetailRoutineOf(id);
    const QString list = uploads::StatusName(r);
    uploads::DetailUpload u = detailUploadOf(*this);
    std::optional<PeriodStart> due;
    if (cycle_) {
        due = SyncPeriodStart(syncStatus.lastDelivered(list), cycle_->start.date());
        if (cycle_->ownStarts) {
            u.DataInicio = QDateTime(due->start, QTime(0, 0));
            if (due->catchingUp()) logCatchUp(list, *due);
        }
    }
    const base::Outcome outcome = uploads::RunDetailUpload(u, r);
    recordOutcome(list, outcome);
    if (outcome.ok && due && CoversDue(*due, u.DataInicio.date(), u.DataFim.date(), cycle_->start.date())) {
        syncStatus.recordDelivered(list, cycle_->start);
    }
}

void TForm1::logCatchUp(const QString& list, const PeriodStart& due) {
    const base::RegionalSettings rs = platform_.regional->settings();
    auto day = [&rs](const QDate& d) { return base::FormatDateTime("dd/mm/yyyy", QDateTime(d, QTime(0, 0)), rs); };
    log(QStringLiteral("Recuperando envios desde %1 (%2)").arg(day(due.start), list));
    if (due.capped) {
        log(QStringLiteral("O último envio completo (%4) foi em %1, há mais de %2 dias: os dias anteriores a %3 "
                           "não são enviados. Para enviá-los, marque \"Enviar Completo\" e sincronize.")
                .arg(day(due.lastDelivered))
                .arg(kMaxCatchUpDays)
                .arg(day(due.start), list));
    }
}

void TForm1::buildDocument() {
    json = GerarJSON();
    if (!json.isEmpty()) documentBuilt_ = true;
    if (json.isEmpty()) {
        recordOutcome("resumo", {false, 0, QStringLiteral("Falha ao criar o resumo: ") + buildError_,
                                 std::make_exception_ptr(std::runtime_error(buildError_.toStdString()))});
    }
    Memo1.Text = json;
}

void TForm1::Label3Click() {
    // Before the run's first document the tab holds the made-up sample: never send that.
    if (!documentBuilt_) buildDocument();
    insere_dados();
}

void TForm1::mensagens(const QString& mensagem) {
    if (chk_notificacao.Checked) platform_.tray->setVisible(true);
    balloonText = mensagem;
    // A balloon only appears while the icon is in the notification area.
    if (platform_.tray->isVisible()) balloon(balloonText);
    changed();
}

}  // namespace velorix::shell
