#include "uploads/CashMovement.h"

#include "base/VisibleText.h"
#include "erp/ErpQuery.h"
#include "uploads/DetailTransport.h"
#include "uploads/JsonText.h"

#include <stdexcept>

namespace velorix::uploads {

namespace {

// Three numbers joined by `sep`, as the register's date and time texts are written.
bool splitThree(const QString& text, QChar sep, int out[3]) {
    const QStringList parts = text.trimmed().split(sep);
    if (parts.size() != 3) return false;
    for (int i = 0; i < 3; ++i) {
        bool ok = false;
        out[i] = parts[i].trimmed().toInt(&ok);
        if (!ok) return false;
    }
    return true;
}

// The opening date (day/month/year with the regional separator) as "yyyy-mm-dd".
QString dataISO(const QString& text, QChar sep) {
    int dmy[3];
    const QDate d = splitThree(text, sep, dmy) ? QDate(dmy[2], dmy[1], dmy[0]) : QDate();
    if (!d.isValid()) throw std::runtime_error(("'" + text + "' is not a valid date").toStdString());
    return QString::asprintf("%04d-%02d-%02d", d.year(), d.month(), d.day());
}

// The opening time (hours, minutes, seconds with the regional separator) as "HH:MM:SS".
QString horaISO(const QString& text, QChar sep) {
    int hms[3];
    const QTime t = splitThree(text, sep, hms) ? QTime(hms[0], hms[1], hms[2]) : QTime();
    if (!t.isValid()) throw std::runtime_error(("'" + text + "' is not a valid time").toStdString());
    return QString::asprintf("%02d:%02d:%02d", t.hour(), t.minute(), t.second());
}

}  // namespace

QString ListaCaixasAbertos_2(const metrics::ConsultasContexto& contexto, qint64* registers) {
    QString sJSON;
    bool firstItem = true;
    const base::RegionalSettings rs = contexto.regional->settings();
    // CXAbertos fills the record of the unit object it runs on; this list reads it back at once.
    metrics::uConsultas consultas(contexto);

    const QSqlDatabase db = contexto.Conexao();
    erp::ErpQuery qryCX(db);
    erp::ErpQuery qryDetalhe(db);
    qryCX.setSql(metrics::sqlListaCaixasAbertos);
    qryCX.open();
    while (!qryCX.eof()) {
        consultas.CXAbertos(qryDetalhe, int(qryCX.fieldByName("codigo").asInteger()));
        const metrics::caixasAbertos& cx = consultas.CXAberto;
        const QString data = dataISO(cx.dataAbertura, rs.dateSeparator);
        const QString hora = horaISO(cx.horaAbertura, rs.timeSeparator);
        if (!firstItem) sJSON += ",";
        // The login is written as a JSON string: a quote or a backslash in it must not break
        // the document.
        QByteArray usuario;
        AppendJsonString(usuario, cx.usuario);
        sJSON += "{\"usuario\": " + QString::fromUtf8(usuario) + ", \"horaAbertura\": \"" + hora +
                 "\", \"dataAbertura\": \"" + data + "\", \"saldoInicial\": " + cx.saldoInicial +
                 ", \"saldoAtual\": " + cx.saldoAtual + ", \"Entradas\": " + cx.Entradas +
                 ", \"saidas\": " + cx.saidas + ", \"dinheiro\": " + cx.dinheiro + ", \"credito\": " + cx.credito +
                 ", \"debito\": " + cx.debito + ", \"cheque\": " + cx.cheque + ", \"convenio\": " + cx.convenio +
                 ", \"vRefeicao\": " + cx.vRefeicao + ", \"vCombustivel\": " + cx.vCombustivel + " }";
        firstItem = false;
        if (registers) ++*registers;
        qryCX.next();
    }
    qryCX.close();
    qryDetalhe.close();
    return "{\"movimentacao\": [" + sJSON + "]}";
}

base::Outcome UploadCashMovement(const CashMovementUpload& u) {
    try {
        qint64 registers = 0;
        const QByteArray body = ListaCaixasAbertos_2(u.consultas, &registers).toUtf8();
        try {
            const QString url = net::UploadUrl(u.panel.endpointBase, u.vCNPJ, "api_abertura_caixa.php");
            u.write("CAIXA : " + base::AnswerExcerpt(PostJson(url, body, u.panel)));
            return {true, registers, {}};
        } catch (const std::exception& e) {
            u.write("Erro CAIXA: " + QString::fromUtf8(e.what()));
            return {false, 0, QString::fromUtf8(e.what())};
        }
    } catch (const std::exception& e) {
        u.write(QStringLiteral("Erro geral ao consultar movimentação de caixa: ") + QString::fromUtf8(e.what()));
        return {false, 0, QString::fromUtf8(e.what())};
    }
}

}  // namespace velorix::uploads
