#include "shell/Status.h"

#include "base/VisibleText.h"

namespace velorix::shell {

namespace {

const QString kStore[] = {QStringLiteral("pedidos"), QStringLiteral("estoque")};

QString when(const QDateTime& t) { return t.toString(QStringLiteral("dd/MM/yyyy HH:mm")); }

QString oneLine(QString text) {
    text = text.simplified();
    if (text.size() > 160) text = text.left(160) + QStringLiteral("...");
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
            if (name != QLatin1String("resumo")) line += QStringLiteral("  %1 registros").arg(r->records);
        }
        out << line.trimmed();
    }
    if (const auto& c = status.lastCycle()) {
        out << QStringLiteral("Último ciclo: %1, modo %2, %3")
                   .arg(when(c->start), c->mode,
                        c->failed.isEmpty() ? QStringLiteral("sem falhas")
                                            : QStringLiteral("falhou: ") + c->failed.join(", "));
    } else {
        out << QStringLiteral("Nenhum ciclo de sincronização registrado ainda.");
    }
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
    const qsizetype n = FailedNow(status).size();
    if (n == 0) return title + QStringLiteral("\nSincronizado às %1").arg(hora);
    if (n == 1) return title + QStringLiteral("\n1 envio falhou (%1)").arg(hora);
    return title + QStringLiteral("\n%1 envios falharam (%2)").arg(n).arg(hora);
}

platform::TrayStatus TrayState(const base::SyncStatus& status) {
    if (!latest(status).isValid()) return platform::TrayStatus::Normal;
    const QStringList failed = FailedNow(status);
    // Nothing reached the panel when the summary upload failed.
    if (failed.contains(QLatin1String("resumo"))) return platform::TrayStatus::Error;
    return failed.isEmpty() ? platform::TrayStatus::Ok : platform::TrayStatus::Warning;
}

}  // namespace velorix::shell
