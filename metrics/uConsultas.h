#pragma once
// uConsultas: the ERP figures of the summary document, all handed back as text.
//
// Every function runs fixed statements through the query object `Qry` its caller passes (the
// window's qryAux when the document is built), reads the first row and either returns one text
// or fills one of the six records of the unit. A record keeps the fields a call does not reach,
// so with a switch off a report leaves the previous call's text in place. Nothing here catches
// errors: a DbError (the database's message) ends the function where it happened, and fields
// written before that keep their new text.
//
// The unit is an object (uConsultas) so the records and what the functions consult live in one
// place; the window owns one for the whole run. The switches, the clock and the regional
// settings are read through ConsultasContexto at the moment of each call.
//
//   periods        periodoMes, periodoMesAtual, periodoHoje, periodoHojeDiaInteiro,
//                  periodoMesAtualEDoisSeguintes
//   text forms     naoVazio, ReplaceVirgulaPonto, textoValor (amount), textoTotal, textoInteiro
//   monthly series NFsTotalMes, VendasTotalMes, CXSaldoMes, CXEntradaMes, CXSaidaMes,
//                  TotalCReceber, TotalCRecebidas, TotalCPagar, TotalCPagarPendentes,
//                  LucrosPresumidosGanhos                                   -> total text
//   current state  VendasFPGTotalMes, CXValorAtual, TotalCReceberAtual, TotalCPagarAtual
//                                                                            -> total text
//                  QtdCadastros                                             -> integer text
//   reports        topProdutos -> TProdutos, RelatorioVendasConcluidas -> VConcluidas,
//                  RelatorioVendasCanceladas -> VCanceladas, VendaUsuarios -> VUsuarios,
//                  RelatorioVendasDiarias, RelatorioVendasLucros -> vRelDiario
//   cash registers CXAbertos -> CXAberto, ListaCaixasAbertos -> items text (no brackets)

#include "erp/ErpQuery.h"
#include "erp/ErpStatement.h"
#include "platform/Platform.h"

#include <QDateTime>
#include <QSqlDatabase>
#include <QString>

#include <functional>
#include <memory>

namespace velorix::metrics {

// The months of the current year; ordinal n is calendar month n + 1.
enum TMes {
    tmjaneiro,
    tmfeveiro,
    tmmarco,
    tmabril,
    tmmaio,
    tmjunho,
    tmjulho,
    tmagosto,
    tmsetembro,
    tmoutubro,
    tmnovembro,
    tmdezembro
};

// ---- periods: computed from the present moment at each call; bound to statements as dates.

struct Periodo {
    QDateTime inicio;
    QDateTime fim;
};

// Day 1 of month `Mes` of the year of `agora`, 00:00 .. its last day, 23:59:59.999.
Periodo periodoMes(TMes Mes, const QDateTime& agora);
Periodo periodoMesAtual(const QDateTime& agora);
// Today 00:00 .. today 00:00.
Periodo periodoHoje(const QDateTime& agora);
// Today 00:00 .. today 23:59:59.999.
Periodo periodoHojeDiaInteiro(const QDateTime& agora);
// Day 1 of this month .. the last day of the second month after it (in November: 31 January).
Periodo periodoMesAtualEDoisSeguintes(const QDateTime& agora);

// ---- text forms

// "0" for the empty text and for "0"; anything else unchanged.
QString naoVazio(const QString& valor);
// Every "," replaced by ".".
QString ReplaceVirgulaPonto(const QString& Str);
// Amount text: two decimals with a decimal point, no thousands separator. The value is first
// written with 15 significant digits and that decimal text is rounded, a 5 in the third decimal
// going away from zero (1.005 -> 1.01, -2.345 -> -2.35). `decimal` is the regional decimal mark
// the intermediate texts use; the result always carries a point.
QString textoValor(double valor, QChar decimal = QLatin1Char(','));
// Total text: "0" for exactly 0, otherwise the amount text.
QString textoTotal(double valor, QChar decimal = QLatin1Char(','));
// Decimal integer text: 0, 17, -3.
QString textoInteiro(qint64 valor);

// A code written as an SQL string literal: in single quotes, inner quotes doubled.
QString literalSql(const QString& codigo);

// ---- the unit's records (all texts, empty at start)

struct caixasAbertos {
    QString usuario, horaAbertura, dataAbertura, saldoInicial, saldoAtual, Entradas, saidas, dinheiro, credito, debito,
        cheque, convenio, vRefeicao, vpix, vCombustivel;
};

struct TopsProdutos {
    QString produto01, quantidade01, produto02, quantidade02, produto03, quantidade03, produto04, quantidade04,
        produto05, quantidade05, produto06, quantidade06;
};

struct Vendasconcluidas {
    QString valorVendas, quantidadeVendas, totalDescontos, totalLucros, TicketMedio, QuantidadeProdutosVendidos;
};

struct Vendascanceladas {
    QString valorVendas, LurosPerdidos, QuantidadeProdutosPerdidos, QuantidadeVendasPerdidas;
};

struct VendasUsuarios {
    QString usuario, totalVendas, comissoes, quantidadeVendas, quantidadeProdutos;
};

struct RelDiario {
    QString VendasDiarias, LucroDiario;
};

// The open cash registers (accounts of type 'S' in state 'A'), as ListaCaixasAbertos and the
// cash movement upload walk them.
extern const QString sqlListaCaixasAbertos;
// The open cash registers' statements (CaixasAbertos.cpp), for MetricStatements.
erp::ErpStatements caixasStatements();

// Every statement of the unit (the ones with a code written in with a code the document passes).
erp::ErpStatements MetricStatements();

// The separator between list items.
inline const QString sVirgula = QStringLiteral(",");

// What the functions read at the moment of a call.
struct ConsultasContexto {
    // The window's check boxes: "Sincronizar Vendas", "Sincronizar NFe", "Qualidade".
    std::function<bool()> chkSincVendas;
    std::function<bool()> chkSincNFe;
    std::function<bool()> chkQualidade;
    std::shared_ptr<platform::Clock> clock;
    std::shared_ptr<platform::Regional> regional;  // decimal mark, date and time separators
    // The ERP connection (ListaCaixasAbertos makes its own query objects on it).
    std::function<QSqlDatabase()> Conexao;
};

class uConsultas {
public:
    explicit uConsultas(ConsultasContexto contexto);

    ConsultasContexto& contexto() { return ctx_; }

    // ---- monthly series (month `Mes` of the current year)
    QString NFsTotalMes(erp::ErpQuery& Qry, TMes Mes, const QString& Situacao);
    // The empty text when both sales switches are off.
    QString VendasTotalMes(erp::ErpQuery& Qry, TMes Mes, const QString& Situacao);
    QString CXSaldoMes(erp::ErpQuery& Qry, TMes Mes);
    QString CXEntradaMes(erp::ErpQuery& Qry, TMes Mes);
    QString CXSaidaMes(erp::ErpQuery& Qry, TMes Mes);
    QString TotalCReceber(erp::ErpQuery& Qry, TMes Mes);
    QString TotalCRecebidas(erp::ErpQuery& Qry, TMes Mes);
    QString TotalCPagar(erp::ErpQuery& Qry, TMes Mes);
    QString TotalCPagarPendentes(erp::ErpQuery& Qry, TMes Mes);
    QString LucrosPresumidosGanhos(erp::ErpQuery& Qry, TMes Mes);

    // ---- current state and counts
    // Today's payments of type `Tipo` ("D", "C", "E", "I", "T"...).
    QString VendasFPGTotalMes(erp::ErpQuery& Qry, const QString& Tipo);
    // "SALDO", "ENTRADA", "SAIDA" of this month's cash book; any other code gives "0" and leaves
    // `Qry` untouched.
    QString CXValorAtual(erp::ErpQuery& Qry, const QString& Tipo);
    // "P", "C", "U", "F"; another code raises DbError.
    QString QtdCadastros(erp::ErpQuery& Qry, const QString& Tipo);
    // "VENCIDAS", "PENDENTES", "PAGAS"; another code raises DbError.
    QString TotalCReceberAtual(erp::ErpQuery& Qry, const QString& Tipo);
    QString TotalCPagarAtual(erp::ErpQuery& Qry, const QString& Tipo);

    // ---- reports (fill their records)
    void topProdutos(erp::ErpQuery& Qry);
    void RelatorioVendasConcluidas(erp::ErpQuery& Qry);
    void RelatorioVendasCanceladas(erp::ErpQuery& Qry);
    void VendaUsuarios(erp::ErpQuery& Qry);
    void RelatorioVendasDiarias(erp::ErpQuery& Qry);
    void RelatorioVendasLucros(erp::ErpQuery& Qry);

    // ---- open cash registers
    // Reads the first row for cash register `CodContas` (every register when 0 or less).
    void CXAbertos(erp::ErpQuery& Qry, int CodContas);
    // Every open cash register as JSON items joined by sVirgula, without brackets.
    QString ListaCaixasAbertos();

    // ---- the unit's records
    caixasAbertos CXAberto;
    TopsProdutos TProdutos;
    Vendasconcluidas VConcluidas;
    Vendascanceladas VCanceladas;
    VendasUsuarios VUsuarios;
    RelDiario vRelDiario;

private:
    bool vendas() const;
    bool nfe() const;
    bool qualidade() const;
    QDateTime agora() const;
    QChar decimal() const;
    base::RegionalSettings regional() const;
    QString valor(double v) const { return textoValor(v, decimal()); }
    QString total(double v) const { return textoTotal(v, decimal()); }
    // Close, set the text, bind the period as two dates, open.
    void abre(erp::ErpQuery& Qry, const QString& sql, const Periodo& p);
    // The same, then field 0 as a number.
    double valorUnico(erp::ErpQuery& Qry, const QString& sql, const Periodo& p);

    ConsultasContexto ctx_;
};

}  // namespace velorix::metrics
