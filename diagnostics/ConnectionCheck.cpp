#include "diagnostics/ConnectionCheck.h"

#include "diagnostics/CheckParts.h"
#include "store/StoreLink.h"

#include <cstdlib>

namespace velorix::diagnostics {

namespace parts {

QString skewText(qint64 skew) {
    const qint64 minutes = (std::abs(skew) + 59) / 60;
    return QStringLiteral("o relógio deste computador está %1 minuto(s) %2 em relação ao painel")
        .arg(minutes)
        .arg(skew > 0 ? QStringLiteral("atrasado") : QStringLiteral("adiantado"));
}

CheckLine checkClock(const CheckContext& c, const QByteArray& panelDate, bool panelAnswered) {
    const QDateTime server = ParseHttpDate(panelDate);
    if (!server.isValid() || !c.clock) {
        return fail(kRelogio, panelAnswered
                                  ? QStringLiteral("não comparado: o painel não informou a hora (cabeçalho Date)")
                                  : QStringLiteral("não comparado: o painel não respondeu (veja a linha Painel)"));
    }
    const qint64 skew = c.clock->now().secsTo(server);
    if (std::abs(skew) <= c.clockToleranceSecs)
        return pass(kRelogio, QStringLiteral("diferença de %1 s para a hora do painel").arg(std::abs(skew)));
    const QString when = server.toLocalTime().toString("dd/MM/yyyy HH:mm:ss");
    return fail(kRelogio, skewText(skew) + QStringLiteral(" (hora do painel: %1): acerte a data, a hora e o fuso "
                                                          "horário deste computador")
                                               .arg(when));
}

}  // namespace parts

using namespace parts;

QString CheckLine::line() const {
    return component + (ok ? QStringLiteral(" OK") : QStringLiteral(" FALHA")) +
           (text.isEmpty() ? QString() : ": " + text);
}

bool CheckReport::allOk() const {
    for (const CheckLine& l : lines)
        if (!l.ok) return false;
    return true;
}

QStringList CheckReport::text() const {
    QStringList out;
    for (const CheckLine& l : lines) out << l.line();
    return out;
}

CheckContext CheckContextFor(const erp::BancoIni& banco, const base::AppIni& app,
                             std::shared_ptr<platform::Clock> clock) {
    CheckContext c;
    c.banco = banco;
    c.summaryUrl = app.api;
    c.panel.readFrom(app);
    c.storeOn = app.Catalogo;
    c.storeServer = app.catalogo_servidor;
    c.storeTls = store::ReadStoreTls(app);
    c.clock = std::move(clock);
    return c;
}

CheckReport RunCheck(const CheckContext& c) {
    CheckReport report;
    erp::Conexao erpCon;
    report.lines << checkErp(c, erpCon);

    // The summary address, and the detail uploads' when they go to another server.
    QList<PanelAddress> addresses;
    const QString api = c.summaryUrl.trimmed();
    const QString base = c.panel.endpointBase.trimmed();
    if (api.isEmpty() && base.isEmpty()) {
        report.lines << fail(kPainel, QStringLiteral("nenhum endereço do painel no app.ini (chaves api e novoenvio "
                                                     "vazias): peça à revenda os endereços"));
    } else if (api.isEmpty()) {
        report.lines << fail(kPainel, QStringLiteral("o endereço do envio do resumo está vazio (chave api do "
                                                     "app.ini): sem ele nenhum ciclo envia nada"));
    }
    if (!api.isEmpty()) addresses << PanelAddress{"api", api, net::TlsRange::From12, c.panel.proxyFor(api)};
    // The detail uploads' address too when it leads to another server.
    const bool sameWay = !api.isEmpty() && origin(QUrl(base)) == origin(QUrl(api));
    if (!base.isEmpty() && !sameWay)
        addresses << PanelAddress{"novoenvio", base, net::TlsRange::Only12, c.panel.proxyFor(base)};
    QByteArray date;
    bool answered = false;
    for (const PanelAddress& a : addresses) {
        PanelResult r = checkPanel(c, a);
        report.lines << r.line;
        if (date.isEmpty()) date = r.date;
        answered = answered || r.answered;
    }

    std::optional<store::StoreConnection> storeCon;
    // The credentials are in the ERP database: they can be read once it opened, company row or not.
    if (erpCon.connected()) {
        storeCon.emplace();
        storeCon->connectTimeoutSecs = c.storeConnectSecs;
        storeCon->ioTimeoutSecs = c.storeIoSecs;
        storeCon->tls = c.storeTls;
        store::PrepareConnection(*storeCon, erpCon.database(), c.storeServer);
        for (store::StoreParam p :
             {store::StoreParam::User_Name, store::StoreParam::Database, store::StoreParam::Password})
            if (const auto v = storeCon->param(p); v && !v->isEmpty()) report.secrets << *v;
    }
    report.lines << checkStore(c, storeCon ? &*storeCon : nullptr);

    report.lines << checkClock(c, date, answered);
    erpCon.close();
    return report;
}

}  // namespace velorix::diagnostics
