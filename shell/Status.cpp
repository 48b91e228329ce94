#include "shell/Status.h"

#include "base/VisibleText.h"
#include "shell/WorkingHours.h"

namespace velorix::shell {

namespace {

const QString kStore[] = {QStringLiteral("pedidos"), QStringLiteral("estoque")};

QString when(const QDateTime& t) { return t.toString(QStringLiteral("dd/MM/yyyy HH:mm")); }

QString oneLine(QString text, qsizetype max = 160) {
    text = text.simplified();
    if (text.size() > max) text = text.left(max) + QStringLiteral("...");
    return text;
}

QDateTime latest(const base::SyncStatus& s) {
    QDateTime t = s.lastCycle() ? s.lastCycle()->end : QDateTime();
    for (const QString& name : kStore) {
        if (const base::RoutineStatus* r = s.routine(name); r && (!t.isValid() || r->lastAttempt > t))
            t = r->lastAttempt;
    }
    return t;
}

}  // namespace

const QStringList& StatusRoutines() {
    static const QStringList names = {"resumo",         "pagar", "receber", "produto_mais", "qualidade",
                                      "compras",        "abertura_caixa",   "lucro",        "nfce",
                                      "forma",          "vendas", "vendas_fiscal",          "pedidos",
                                      "estoque"};
    return names;
}

QStringList StatusReport(const base::SyncStatus& status, const QString& logPath) {
    QStringList out;
    for (const QString& name : StatusRoutines()) {
        const base::RoutineStatus* r = status.routine(name);
        QString line = name.leftJustified(15);
        if (!r || !r->lastAttempt.isValid()) {
            line += QStringLiteral("-      nunca executado");
        } else if (r->failing()) {
            line += QStringLiteral("FALHA  desde ") + when(r->failingSince) + "  " + oneLine(r->lastFailure);
        } else {
            line += QStringLiteral("OK     ") + when(r->lastSuccess);
            if (name != QLatin1String("resumo"))
                line += QStringLiteral("  %1 %2").arg(r->records).arg(r->records == 1 ? "registro" : "registros");
        }
        out << line.trimmed();
        // Why, and what to do, under the routine's line.
        if (r && r->failing() && !r->lastExplanation.isEmpty())
            out << QString(15, QLatin1Char(' ')) + r->lastExplanation.simplified();
    }
    if (const auto& c = status.lastCycle()) {
        out << QStringLiteral("Último ciclo: %1, modo %2, %3")
                   .arg(when(c->start), c->mode,
                        c->failed.isEmpty() ? QStringLiteral("sem falhas")
                                            : QStringLiteral("falhou: ") + c->failed.join(", "));
    } else {
        out << QStringLiteral("Nenhum ciclo de sincronização registrado ainda.");
    }
    out << NextCycleLine(status);
    out << QStringLiteral("Log: ") + logPath;
    for (QString& line : out) line = base::VisibleText(line);
    return out;
}

QStringList FailedNow(const base::SyncStatus& status) {
    QStringList failed;
    if (status.lastCycle()) failed = status.lastCycle()->failed;
    for (const QString& name : kStore) {
        if (const base::RoutineStatus* r = status.routine(name); r && r->failing() && !failed.contains(name))
            failed << name;
    }
    return failed;
}

int StatusExitCode(const base::SyncStatus& status) {
    if (!latest(status).isValid()) return 2;
    return FailedNow(status).isEmpty() ? 0 : 1;
}

QString TrayToolTip(const base::SyncStatus& status) {
    const QString title = QString::fromUtf8(kTrayTitle);
    const QDateTime t = latest(status);
    if (!t.isValid()) return title;
    const QString hora = t.toString(QStringLiteral("HH:mm"));
    const QStringList failed = FailedNow(status);
    const qsizetype n = failed.size();
    if (n == 0) return title + QStringLiteral("\nSincronizado às %1").arg(hora);
    QString tip = n == 1 ? title + QStringLiteral("\n1 envio falhou (%1)").arg(hora)
                         : title + QStringLiteral("\n%1 envios falharam (%2)").arg(n).arg(hora);
    // The first failure's explanation, the summary's before the others (nothing reached the panel).
    QStringList order = failed;
    if (order.removeAll(QStringLiteral("resumo")) > 0) order.prepend(QStringLiteral("resumo"));
    for (const QString& name : order) {
        if (const base::RoutineStatus* r = status.routine(name); r && !r->lastExplanation.isEmpty()) {
            tip += "\n" + base::VisibleText(name + ": " + oneLine(r->lastExplanation, 300));
            break;
        }
    }
    return tip;
}

platform::TrayStatus TrayState(const base::SyncStatus& status) {
    if (!latest(status).isValid()) return platform::TrayStatus::Normal;
    const QStringList failed = FailedNow(status);
    // Nothing reached the panel when the summary upload failed.
    if (failed.contains(QLatin1String("resumo"))) return platform::TrayStatus::Error;
    return failed.isEmpty() ? platform::TrayStatus::Ok : platform::TrayStatus::Warning;
}

}  // namespace velorix::shell
