#include "metrics/uConsultas.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

namespace velorix::metrics {

// ---- periods

namespace {

QDateTime inicioDoDia(const QDate& d) { return QDateTime(d, QTime(0, 0)); }
QDateTime fimDoDia(const QDate& d) { return QDateTime(d, QTime(23, 59, 59, 999)); }
QDate ultimoDia(const QDate& d) { return QDate(d.year(), d.month(), d.daysInMonth()); }

}  // namespace

Periodo periodoMes(TMes Mes, const QDateTime& agora) {
    const int ordinal = int(Mes);
    if (ordinal < tmjaneiro || ordinal > tmdezembro) throw std::out_of_range("TMes out of range");
    const QDate primeiro(agora.date().year(), ordinal + 1, 1);
    return {inicioDoDia(primeiro), fimDoDia(ultimoDia(primeiro))};
}

Periodo periodoMesAtual(const QDateTime& agora) {
    const QDate hoje = agora.date();
    const QDate primeiro(hoje.year(), hoje.month(), 1);
    return {inicioDoDia(primeiro), fimDoDia(ultimoDia(primeiro))};
}

Periodo periodoHoje(const QDateTime& agora) {
    const QDateTime d = inicioDoDia(agora.date());
    return {d, d};
}

Periodo periodoHojeDiaInteiro(const QDateTime& agora) { return {inicioDoDia(agora.date()), fimDoDia(agora.date())}; }

Periodo periodoMesAtualEDoisSeguintes(const QDateTime& agora) {
    const QDate hoje = agora.date();
    const QDate primeiro(hoje.year(), hoje.month(), 1);
    return {inicioDoDia(primeiro), fimDoDia(ultimoDia(primeiro.addMonths(2)))};
}

// ---- text forms

QString naoVazio(const QString& valor) {
    if (valor.isEmpty() || valor == QLatin1String("0")) return QStringLiteral("0");
    return valor;
}

QString ReplaceVirgulaPonto(const QString& Str) {
    QString s = Str;
    s.replace(QLatin1Char(','), QLatin1Char('.'));
    return s;
}

QString textoValor(double valor, QChar decimal) {
    // The value's 15 significant digits are the decimal text the old runtime wrote; rounding
    // that text (not the binary double) is what makes 1.005 give 1.01.
    if (!std::isfinite(valor)) valor = 0;
    const bool negativo = valor < 0;
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.14e", std::fabs(valor));  // d.dddddddddddddde±x
    std::string digitos(1, buf[0]);
    digitos.append(buf + 2, 14);
    const int expoente = std::atoi(std::strchr(buf, 'e') + 1);

    // Split at the decimal point, which falls after (expoente + 1) digits.
    const int ponto = expoente + 1;
    std::string inteiros, decimais;
    if (ponto <= 0) {
        inteiros = "0";
        decimais = std::string(size_t(-ponto), '0') + digitos;
    } else if (ponto >= int(digitos.size())) {
        inteiros = digitos + std::string(size_t(ponto) - digitos.size(), '0');
    } else {
        inteiros = digitos.substr(0, size_t(ponto));
        decimais = digitos.substr(size_t(ponto));
    }
    if (decimais.size() < 3) decimais.resize(3, '0');

    // Keep two decimals; a third decimal of 5 or more goes away from zero.
    std::string mantidos = inteiros + decimais.substr(0, 2);
    if (decimais[2] >= '5') {
        int i = int(mantidos.size()) - 1;
        for (; i >= 0; --i) {
            if (mantidos[size_t(i)] == '9') {
                mantidos[size_t(i)] = '0';
            } else {
                ++mantidos[size_t(i)];
                break;
            }
        }
        if (i < 0) mantidos.insert(mantidos.begin(), '1');
    }
    std::string parteInteira = mantidos.substr(0, mantidos.size() - 2);
    const std::string centavos = mantidos.substr(mantidos.size() - 2);
    const size_t nz = parteInteira.find_first_not_of('0');
    parteInteira = nz == std::string::npos ? "0" : parteInteira.substr(nz);
    const bool zero = parteInteira == "0" && centavos == "00";

    QString texto = QString::fromLatin1(parteInteira.c_str()) + decimal + QString::fromLatin1(centavos.c_str());
    if (negativo && !zero) texto.prepend(QLatin1Char('-'));
    return ReplaceVirgulaPonto(texto);
}

QString textoTotal(double valor, QChar decimal) {
    if (valor == 0) return QStringLiteral("0");
    return textoValor(valor, decimal);
}

QString textoInteiro(qint64 valor) { return QString::number(valor); }

QString literalSql(const QString& codigo) {
    QString s = codigo;
    s.replace(QLatin1Char('\''), QStringLiteral("''"));
    return QLatin1Char('\'') + s + QLatin1Char('\'');
}

// ---- the statements

namespace {

// Every statement of the unit, under the name the statement test gives it. The functions take
// their text from here and the statement test reads the whole table, so no statement runs untested.
// A "%1" in a text is where a code goes in as an SQL literal; `sample` is the code the test uses.
// (Every parameter is bound by position as a DATE.)
enum class Sql : int {
    NfceTotalMes,
    NfeTotalMes,
    VendasTotalMes,
    PagamentosHoje,
    CXSaldo,
    CXEntrada,
    CXSaidaMes,
    CXSaidaAtual,
    CReceberMes,
    CRecebidasMes,
    CPagarPagasMes,
    CPagarPendentesMes,
    LucroPresumido,
    SeriaisBaixados,
    ProdutosNoMinimo,
    Clientes,
    Usuarios,
    Fornecedores,
    CReceberVencidas,
    CReceberPendentes,
    CReceberPagas,
    CPagarVencidas,
    CPagarPendentes,
    CPagarPagas,
    TopProdutos,
    ConcluidasValor,
    ConcluidasValorNfe,
    ConcluidasLucroNfe,
    ConcluidasContagem,
    ConcluidasDescontos,
    ConcluidasContagemNfe,
    ConcluidasNfceHoje,
    Canceladas,
    CanceladasContagem,
    CanceladasNfe,
    VendasUsuario,
    VendasUsuarioNfe,
    VendasDiarias,
    VendasDiariasNfe,
    LucroDiario,
    LucroDiarioNfe,
    Count
};

struct NamedStatement {
    Sql id;
    const char* name;
    const char* text;
    const char* sample = nullptr;
};

constexpr NamedStatement kStatements[] = {
    {Sql::NfceTotalMes, "nfce_total_mes",
     "select coalesce(sum(nm.total), 0) total from nfce_master nm where (nm.situacao=%1) and "
     "(nm.data_emissao between :dt1 and :dt2) ",
     "T"},
    {Sql::NfeTotalMes, "nfe_total_mes",
     "select coalesce(sum(nm.total), 0) total from nfe_master nm where (nm.situacao=%1) and "
     "(nm.data_emissao between :dt1 and :dt2) ",
     "O'X"},
    // No blank between "and" and the parenthesis: the ERP's own text.
    {Sql::VendasTotalMes, "vendas_total_mes",
     "select coalesce(sum(vm.total), 0) total from vendas_master vm where  (vm.situacao=%1) and"
     "(vm.data_emissao between :dt1 and :dt2) ",
     "F"},
    {Sql::PagamentosHoje, "pagamentos_hoje",
     "select coalesce(sum(fpg.total), 0) total from vendas_fpg fpg inner join vendas_master vm "
     "on fpg.vendas_master=vm.codigo where    (fpg.situacao='F') and  (fpg.valor <> 0) and "
     "(fpg.tipo=%1) and (vm.data_emissao between :dt1 and :dt2) ",
     "D"},
    {Sql::CXSaldo, "cx_saldo",
     "select (coalesce(sum(cx.entrada), 0) - coalesce(sum(cx.saida), 0)) saldo from caixa cx "
     "where (cx.emissao between :dt1 and :dt2) "},
    {Sql::CXEntrada, "cx_entrada",
     "select coalesce(sum(cx.entrada), 0) entrada from caixa cx where (cx.emissao between :dt1 "
     "and :dt2) "},
    {Sql::CXSaidaMes, "cx_saida_mes",
     "select coalesce(sum(cx.saida), 0) entrada from caixa cx where (cx.emissao between :dt1 "
     "and :dt2) "},
    {Sql::CXSaidaAtual, "cx_saida_atual",
     "select coalesce(sum(cx.saida), 0) saida from caixa cx where (cx.emissao between :dt1 and :dt2) "},
    {Sql::CReceberMes, "creceber_mes",
     "select coalesce(sum(cr.valor), 0) total from creceber cr where (cr.data_recebimento is "
     "null) and (cr.dtvencimento between :dt1 and :dt2) "},
    {Sql::CRecebidasMes, "crecebidas_mes",
     "select coalesce(sum(cr.vrecebido), 0) total from creceber cr where not "
     "(cr.data_recebimento is null) and (cr.dtvencimento between :dt1 and :dt2) "},
    {Sql::CPagarPagasMes, "cpagar_pagas_mes",
     "select coalesce(sum(cp.valor), 0) total from cpagar cp where not (cp.data_pagamento is "
     "null) and (cp.dtvencimento between :dt1 and :dt2) "},
    {Sql::CPagarPendentesMes, "cpagar_pendentes_mes",
     "select coalesce(sum(cp.valor), 0) total from cpagar cp where (cp.data_pagamento is null) "
     "and (cp.dtvencimento between :dt1 and :dt2) "},
    {Sql::LucroPresumido, "lucro_presumido",
     "select coalesce(sum((vd.qtd*(vd.preco-p.pr_custo2))-vd.vdesconto), 0) TotalLucro from "
     "vendas_detalhe vd inner join produto p on vd.id_produto=p.codigo inner join vendas_master "
     "vm on vd.fkvenda=vm.codigo where (vd.situacao='F') and (vm.situacao='F') and "
     "(vm.data_emissao between :dt1 and :dt2) "},
    {Sql::SeriaisBaixados, "seriais_baixados",
     "SELECT COUNT(*) qtd FROM produto_serial WHERE DATA_BAIXA >= :dt1 AND DATA_BAIXA <= :dt2"},
    {Sql::ProdutosNoMinimo, "produtos_no_minimo",
     "select count(*) qtd from produto where ativo='S' AND restautante = 'S' and QTD_ATUAL <=  QTD_MIN"},
    {Sql::Clientes, "clientes",
     "select count(*) qtd from pessoa where ativo='S' and cli='S'"},
    {Sql::Usuarios, "usuarios",
     "select count(*) qtd from usuarios where ativo='S'"},
    {Sql::Fornecedores, "fornecedores",
     "select count(*) qtd from pessoa where ativo='S' and forn='S'"},
    {Sql::CReceberVencidas, "creceber_vencidas",
     "select coalesce(sum(cr.valor), 0) total from creceber cr where (cr.dtvencimento < :dt1)"},
    {Sql::CReceberPendentes, "creceber_pendentes",
     "select coalesce(sum(cr.valor), 0) total from creceber cr where (cr.dtvencimento between :dt1 and "
     ":dt2) and (cr.data_recebimento is null)"},
    {Sql::CReceberPagas, "creceber_pagas",
     "select coalesce(sum(cr.valor), 0) total from creceber cr where not (cr.data_recebimento is null ) "
     "and (cr.vrecebido > 0) and (cr.dtvencimento between :dt1 and :dt2) "},
    {Sql::CPagarVencidas, "cpagar_vencidas",
     "select coalesce(sum(cp.valor), 0) total from cpagar cp where (cp.data_pagamento is null) and "
     "(cp.dtvencimento < :dt1) "},
    {Sql::CPagarPendentes, "cpagar_pendentes",
     "select coalesce(sum(cp.valor), 0) total from cpagar cp where (cp.data_pagamento is null) and "
     "(cp.dtvencimento between :dt1 and :dt2) "},
    {Sql::CPagarPagas, "cpagar_pagas",
     "select coalesce(sum(cp.valor), 0) total from cpagar cp where not (cp.data_pagamento is null) and "
     "(cp.dtvencimento between :dt1 and :dt2) "},
    {Sql::TopProdutos, "top_produtos",
     "select first 6 count(vd.qtd) qtd, p.descricao from vendas_detalhe vd inner join vendas_master vm on "
     "vd.fkvenda=vm.codigo inner join produto p on vd.id_produto=p.codigo where (vm.situacao='F') and "
     "(vd.situacao='F') and (vm.data_emissao between :dt1 and :dt2) group by 2 order by 1 desc "},
    {Sql::ConcluidasValor, "concluidas_valor",
     "select coalesce(sum(vm.total), 0) ValorVendas from vendas_master vm where (vm.data_emissao between :dt1 "
     "and :dt2) and (vm.situacao='F')  "},
    {Sql::ConcluidasValorNfe, "concluidas_valor_nfe",
     "select coalesce(sum(nm.total), 0) ValorVendas from nfe_master nm where (nm.data_emissao between :dt1 and "
     ":dt2) and (nm.situacao='2') "},
    {Sql::ConcluidasLucroNfe, "concluidas_lucro_nfe",
     "select coalesce(sum((nd.qtd*(nd.preco-p.pr_custo2))-nd.desconto), 0) TotalLucro from nfe_detalhe nd "
     "inner join produto p on nd.id_produto=p.codigo inner join nfe_master nm on nd.fknfe=nm.codigo where "
     "(nm.situacao='2') and (nm.data_emissao between :dt1 and :dt2) "},
    {Sql::ConcluidasContagem, "concluidas_contagem",
     "select count(vm.codigo) qtdVendas, coalesce(sum(vd.qtd*(vd.preco-p.pr_custo2)) ,0) TotalLucro, "
     "coalesce(sum(vd.qtd) ,0) qtdProdVendidos from vendas_master vm left join vendas_detalhe vd on "
     "vd.fkvenda=vm.codigo and vd.situacao='F' inner join produto p on vd.id_produto=p.codigo where "
     "(vm.situacao='F') and (vm.data_emissao between :dt1 and :dt2) "},
    {Sql::ConcluidasDescontos, "concluidas_descontos",
     "select coalesce(sum(vm.total), 0) TotalDescontos from vendas_master vm where (vm.data_emissao between "
     ":dt1 and :dt2) and (vm.situacao='F')  "},
    {Sql::ConcluidasContagemNfe, "concluidas_contagem_nfe",
     "select count(nm.codigo) qtdVendas, coalesce(sum(nd.qtd*(nd.preco-p.pr_custo2)) ,0) TotalLucro, "
     "coalesce(sum(nd.qtd) ,0) qtdProdVendidos from nfe_master nm left join nfe_detalhe nd on "
     "nd.fknfe=nm.codigo inner join produto p on nd.id_produto=p.codigo where (nm.situacao='2') and "
     "(nm.data_emissao between :dt1 and :dt2) "},
    {Sql::ConcluidasNfceHoje, "concluidas_nfce_hoje",
     "select coalesce(sum(nm.total), 0) TotalDescontos from nfce_master nm where (nm.data_emissao between :dt1 "
     "and :dt2) and (nm.situacao='T') "},
    {Sql::Canceladas, "canceladas",
     "select coalesce(sum(vm.total), 0) ValorVendas, coalesce(sum(vd.qtd*(vd.preco-p.pr_custo2)) ,0) "
     "TotalLucro, coalesce(sum(vd.qtd) ,0) qtdProdCancelados from vendas_master vm left join vendas_detalhe vd "
     "on vd.fkvenda=vm.codigo and vd.situacao='C' inner join produto p on vd.id_produto=p.codigo where "
     "(vm.situacao='C') and (vm.data_emissao between :dt1 and :dt2) "},
    {Sql::CanceladasContagem, "canceladas_contagem",
     "SELECT COUNT(CODIGO) AS qtdVendas FROM vendas_master WHERE situacao = 'C' AND data_emissao BETWEEN "
     ":data1 AND :data2 AND total > 0"},
    {Sql::CanceladasNfe, "canceladas_nfe",
     "select coalesce(sum(nm.total), 0) ValorVendas, coalesce(sum(nd.qtd*(nd.preco-p.pr_custo2)) ,0) "
     "TotalLucro, coalesce(sum(nd.qtd) ,0) qtdProdCancelados, count(nm.codigo) qtdVendas from nfe_master nm "
     "left join nfe_detalhe nd on nd.fknfe=nm.codigo inner join produto p on nd.id_produto=p.codigo where "
     "(nm.situacao='3') and (nm.data_emissao between :dt1 and :dt2) "},
    {Sql::VendasUsuario, "vendas_usuario",
     "select u.login usuario, coalesce(sum(vm.total) ,0) TotalVendas, count(vm.codigo) qtdVendas, sum(vd.qtd) "
     "qtdProdVendidos from vendas_master vm inner join usuarios u on vm.fk_usuario=u.codigo inner join "
     "vendas_detalhe vd on vd.fkvenda=vm.codigo and vd.situacao='F' where (vm.situacao='F') and "
     "(vm.data_emissao between :dt1 and :dt2) group by 1 "},
    {Sql::VendasUsuarioNfe, "vendas_usuario_nfe",
     "select u.login usuario, coalesce(sum(nm.total) ,0) TotalVendas, count(nm.codigo) qtdVendas, sum(nd.qtd) "
     "qtdProdVendidos from nfe_master nm inner join usuarios u on nm.fk_usuario=u.codigo inner join "
     "nfe_detalhe nd on nd.fknfe=nm.codigo where (nm.situacao='2') and (nm.data_emissao between :dt1 and "
     ":dt2) group by 1 "},
    {Sql::VendasDiarias, "vendas_diarias",
     "select coalesce(sum(vm.total), 0) total from vendas_master vm where (vm.data_emissao between :dt1 and "
     ":dt2) and (vm.situacao='F') "},
    {Sql::VendasDiariasNfe, "vendas_diarias_nfe",
     "select coalesce(sum(nm.total), 0) total from nfe_master nm where (nm.data_emissao between :dt1 and :dt2) "
     "and (nm.situacao='2') "},
    {Sql::LucroDiario, "lucro_diario",
     "select cast(coalesce(sum((vd.total)-(vd.qtd*pr.pr_custo2)), 0) as numeric(15,2)) lucroDiario from "
     "vendas_detalhe vd inner join vendas_master vm on vm.codigo=vd.fkvenda inner join produto pr on "
     "pr.codigo=vd.id_produto where (vm.situacao='F') and (vd.situacao='F') and (vm.data_emissao between :dt1 "
     "and :dt2) "},
    {Sql::LucroDiarioNfe, "lucro_diario_nfe",
     "select cast(coalesce(sum((nd.total)-(nd.qtd*pr.pr_custo2)), 0) as numeric(15,2)) lucroDiario from "
     "nfe_detalhe nd inner join nfe_master nm on nm.codigo=nd.fknfe inner join produto pr on "
     "pr.codigo=nd.id_produto where (nm.situacao='2') and (nm.data_emissao between :dt1 and :dt2) "},
};

constexpr bool inEnumOrder() {
    int i = 0;
    for (const NamedStatement& s : kStatements) {
        if (int(s.id) != i++) return false;
    }
    return i == int(Sql::Count);
}
static_assert(inEnumOrder(), "kStatements lists every Sql once, in its order");

const QString& sql(Sql id) {
    static const std::vector<QString> texts = [] {
        std::vector<QString> all;
        for (const NamedStatement& s : kStatements) all.push_back(QString::fromUtf8(s.text));
        return all;
    }();
    return texts[size_t(id)];
}

// A statement with its code written in as an SQL literal.
QString sql(Sql id, const QString& code) { return sql(id).arg(literalSql(code)); }

// The receivables' or the payables' total by `Tipo`: "VENCIDAS" due before today, "PENDENTES" and
// "PAGAS" due in the current month, each through its statement in `porTipo`, in that order. Another
// code leaves the text empty, and open() reports it.
double totalPorSituacao(erp::ErpQuery& Qry, const QString& Tipo, const QDateTime& agora, const Sql (&porTipo)[3]) {
    Qry.close();
    Qry.clearSql();
    Periodo p;
    if (Tipo == QLatin1String("VENCIDAS")) {
        Qry.setSql(sql(porTipo[0]));
        p = periodoHoje(agora);
    } else if (Tipo == QLatin1String("PENDENTES")) {
        Qry.setSql(sql(porTipo[1]));
        p = periodoMesAtual(agora);
    } else if (Tipo == QLatin1String("PAGAS")) {
        Qry.setSql(sql(porTipo[2]));
        p = periodoMesAtual(agora);
    }
    if (Qry.paramCount() > 0) Qry.setParamDate(0, p.inicio.date());
    if (Qry.paramCount() > 1) Qry.setParamDate(1, p.fim.date());
    Qry.open();
    return Qry.fields(0).asFloat();
}

}  // namespace

// ---- the unit

uConsultas::uConsultas(ConsultasContexto contexto) : ctx_(std::move(contexto)) {}

bool uConsultas::vendas() const { return ctx_.chkSincVendas && ctx_.chkSincVendas(); }
bool uConsultas::nfe() const { return ctx_.chkSincNFe && ctx_.chkSincNFe(); }
bool uConsultas::qualidade() const { return ctx_.chkQualidade && ctx_.chkQualidade(); }

QDateTime uConsultas::agora() const { return ctx_.clock ? ctx_.clock->now() : QDateTime::currentDateTime(); }

base::RegionalSettings uConsultas::regional() const {
    return ctx_.regional ? ctx_.regional->settings() : base::RegionalSettings{};
}

QChar uConsultas::decimal() const { return regional().decimalSeparator; }

void uConsultas::abre(erp::ErpQuery& Qry, const QString& sql, const Periodo& p) {
    Qry.close();
    Qry.clearSql();
    Qry.setSql(sql);
    if (Qry.paramCount() > 0) Qry.setParamDate(0, p.inicio.date());
    if (Qry.paramCount() > 1) Qry.setParamDate(1, p.fim.date());
    Qry.open();
}

double uConsultas::valorUnico(erp::ErpQuery& Qry, const QString& sql, const Periodo& p) {
    abre(Qry, sql, p);
    return Qry.fields(0).asFloat();
}

// ---- monthly series

QString uConsultas::NFsTotalMes(erp::ErpQuery& Qry, TMes Mes, const QString& Situacao) {
    const Periodo p = periodoMes(Mes, agora());
    double soma = valorUnico(Qry, sql(Sql::NfceTotalMes, Situacao), p);
    soma += valorUnico(Qry, sql(Sql::NfeTotalMes, Situacao), p);
    return total(soma);
}

QString uConsultas::VendasTotalMes(erp::ErpQuery& Qry, TMes Mes, const QString& Situacao) {
    const Periodo p = periodoMes(Mes, agora());
    double r = 0;
    QString resultado;
    if (vendas()) {
        r = valorUnico(Qry, sql(Sql::VendasTotalMes, Situacao), p);
        resultado = total(r);
    }
    if (nfe()) {
        const double v = valorUnico(Qry, sql(Sql::NfeTotalMes, Situacao), p);
        resultado = total(v + r);
    }
    return resultado;
}

QString uConsultas::CXSaldoMes(erp::ErpQuery& Qry, TMes Mes) {
    return total(valorUnico(Qry, sql(Sql::CXSaldo), periodoMes(Mes, agora())));
}

QString uConsultas::CXEntradaMes(erp::ErpQuery& Qry, TMes Mes) {
    return total(valorUnico(Qry, sql(Sql::CXEntrada), periodoMes(Mes, agora())));
}

QString uConsultas::CXSaidaMes(erp::ErpQuery& Qry, TMes Mes) {
    return total(valorUnico(Qry, sql(Sql::CXSaidaMes), periodoMes(Mes, agora())));
}

QString uConsultas::TotalCReceber(erp::ErpQuery& Qry, TMes Mes) {
    return total(valorUnico(Qry, sql(Sql::CReceberMes), periodoMes(Mes, agora())));
}

QString uConsultas::TotalCRecebidas(erp::ErpQuery& Qry, TMes Mes) {
    return total(valorUnico(Qry, sql(Sql::CRecebidasMes), periodoMes(Mes, agora())));
}

QString uConsultas::TotalCPagar(erp::ErpQuery& Qry, TMes Mes) {
    return total(valorUnico(Qry, sql(Sql::CPagarPagasMes), periodoMes(Mes, agora())));
}

QString uConsultas::TotalCPagarPendentes(erp::ErpQuery& Qry, TMes Mes) {
    return total(valorUnico(Qry, sql(Sql::CPagarPendentesMes), periodoMes(Mes, agora())));
}

QString uConsultas::LucrosPresumidosGanhos(erp::ErpQuery& Qry, TMes Mes) {
    return total(valorUnico(Qry, sql(Sql::LucroPresumido), periodoMes(Mes, agora())));
}

// ---- current state and counts

QString uConsultas::VendasFPGTotalMes(erp::ErpQuery& Qry, const QString& Tipo) {
    return total(valorUnico(Qry, sql(Sql::PagamentosHoje, Tipo), periodoHoje(agora())));
}

QString uConsultas::CXValorAtual(erp::ErpQuery& Qry, const QString& Tipo) {
    QString texto;
    if (Tipo == QLatin1String("SALDO")) {
        texto = sql(Sql::CXSaldo);
    } else if (Tipo == QLatin1String("SAIDA")) {
        texto = sql(Sql::CXSaidaAtual);
    } else if (Tipo == QLatin1String("ENTRADA")) {
        texto = sql(Sql::CXEntrada);
    } else {
        // No caller passes another code; reading whatever Qry held before would be a figure of
        // some other statement.
        return QStringLiteral("0");
    }
    return total(valorUnico(Qry, texto, periodoMesAtual(agora())));
}

QString uConsultas::QtdCadastros(erp::ErpQuery& Qry, const QString& Tipo) {
    const Periodo p = periodoMesAtualEDoisSeguintes(agora());
    Qry.close();
    Qry.clearSql();
    if (Tipo == QLatin1String("P") && qualidade()) {
        Qry.setSql(sql(Sql::SeriaisBaixados));
        Qry.setParamDate(0, p.inicio.date());
        Qry.setParamDate(1, p.fim.date());
    } else if (Tipo == QLatin1String("P")) {
        Qry.setSql(sql(Sql::ProdutosNoMinimo));
    } else if (Tipo == QLatin1String("C")) {
        Qry.setSql(sql(Sql::Clientes));
    } else if (Tipo == QLatin1String("U")) {
        Qry.setSql(sql(Sql::Usuarios));
    } else if (Tipo == QLatin1String("F")) {
        Qry.setSql(sql(Sql::Fornecedores));
    }
    // An unknown code leaves the text empty and open() reports it.
    Qry.open();
    return textoInteiro(Qry.fields(0).asInteger());
}

QString uConsultas::TotalCReceberAtual(erp::ErpQuery& Qry, const QString& Tipo) {
    return total(
        totalPorSituacao(Qry, Tipo, agora(), {Sql::CReceberVencidas, Sql::CReceberPendentes, Sql::CReceberPagas}));
}

QString uConsultas::TotalCPagarAtual(erp::ErpQuery& Qry, const QString& Tipo) {
    return total(totalPorSituacao(Qry, Tipo, agora(), {Sql::CPagarVencidas, Sql::CPagarPendentes, Sql::CPagarPagas}));
}

// ---- reports

void uConsultas::topProdutos(erp::ErpQuery& Qry) {
    abre(Qry, sql(Sql::TopProdutos), periodoMesAtual(agora()));
    // Ranks past the last row repeat it (next() stays there); no rows leave every field empty.
    QString* const campos[6][2] = {
        {&TProdutos.produto01, &TProdutos.quantidade01}, {&TProdutos.produto02, &TProdutos.quantidade02},
        {&TProdutos.produto03, &TProdutos.quantidade03}, {&TProdutos.produto04, &TProdutos.quantidade04},
        {&TProdutos.produto05, &TProdutos.quantidade05}, {&TProdutos.produto06, &TProdutos.quantidade06},
    };
    for (int rank = 0; rank < 6; ++rank) {
        *campos[rank][0] = Qry.fieldByName("descricao").asString();
        *campos[rank][1] = Qry.fieldByName("qtd").asString();
        if (rank < 5) Qry.next();
    }
}

void uConsultas::RelatorioVendasConcluidas(erp::ErpQuery& Qry) {
    const QDateTime t = agora();
    const Periodo mes = periodoMesAtual(t);
    const Periodo hoje = periodoHojeDiaInteiro(t);

    double r = 0;
    if (vendas()) {
        abre(Qry, sql(Sql::ConcluidasValor), mes);
        r = Qry.fieldByName("ValorVendas").asFloat();
        VConcluidas.valorVendas = valor(r);
    }
    if (nfe()) {
        abre(Qry, sql(Sql::ConcluidasValorNfe), mes);
        VConcluidas.valorVendas = valor(Qry.fieldByName("ValorVendas").asFloat() + r);
    }

    r = 0;
    if (vendas()) {
        abre(Qry, sql(Sql::LucroPresumido), mes);
        r = Qry.fieldByName("TotalLucro").asFloat();
        VConcluidas.totalLucros = valor(r);
    }
    if (nfe()) {
        abre(Qry, sql(Sql::ConcluidasLucroNfe), mes);
        VConcluidas.totalLucros = valor(Qry.fieldByName("TotalLucro").asFloat() + r);
    }

    r = 0;
    qint64 n = 0, q = 0;
    if (vendas()) {
        abre(Qry, sql(Sql::ConcluidasContagem), mes);
        n = Qry.fieldByName("qtdVendas").asInteger();
        q = Qry.fieldByName("qtdProdVendidos").asInteger();
        VConcluidas.quantidadeVendas = textoInteiro(n);
        VConcluidas.TicketMedio = QStringLiteral("0");
        VConcluidas.QuantidadeProdutosVendidos = textoInteiro(q);

        abre(Qry, sql(Sql::ConcluidasDescontos), hoje);
        r = Qry.fieldByName("TotalDescontos").asFloat();
        VConcluidas.totalDescontos = valor(r);
    }
    if (nfe()) {
        abre(Qry, sql(Sql::ConcluidasContagemNfe), mes);
        VConcluidas.quantidadeVendas = textoInteiro(Qry.fieldByName("qtdVendas").asInteger() + n);
        VConcluidas.TicketMedio = QStringLiteral("0");
        VConcluidas.QuantidadeProdutosVendidos = textoInteiro(Qry.fieldByName("qtdProdVendidos").asInteger() + q);

        r = 0;
        abre(Qry, sql(Sql::ConcluidasNfceHoje), hoje);
        VConcluidas.TicketMedio = valor(Qry.fieldByName("TotalDescontos").asFloat() + r);
    }
}

void uConsultas::RelatorioVendasCanceladas(erp::ErpQuery& Qry) {
    const Periodo mes = periodoMesAtual(agora());
    double a = 0, b = 0;
    qint64 c = 0, d = 0;
    if (vendas()) {
        abre(Qry, sql(Sql::Canceladas), mes);
        a = Qry.fieldByName("ValorVendas").asFloat();
        b = Qry.fieldByName("TotalLucro").asFloat();
        c = Qry.fieldByName("qtdProdCancelados").asInteger();
        VCanceladas.valorVendas = valor(a);
        VCanceladas.LurosPerdidos = valor(b);
        VCanceladas.QuantidadeProdutosPerdidos = textoInteiro(c);

        abre(Qry, sql(Sql::CanceladasContagem), mes);
        d = Qry.fieldByName("qtdVendas").asInteger();
        VCanceladas.QuantidadeVendasPerdidas = textoInteiro(d);
    }
    if (nfe()) {
        abre(Qry, sql(Sql::CanceladasNfe), mes);
        VCanceladas.valorVendas = valor(Qry.fieldByName("ValorVendas").asFloat() + a);
        VCanceladas.LurosPerdidos = valor(Qry.fieldByName("TotalLucro").asFloat() + b);
        VCanceladas.QuantidadeProdutosPerdidos = textoInteiro(Qry.fieldByName("qtdProdCancelados").asInteger() + c);
        VCanceladas.QuantidadeVendasPerdidas = textoInteiro(Qry.fieldByName("qtdVendas").asInteger() + d);
    }
}

void uConsultas::VendaUsuarios(erp::ErpQuery& Qry) {
    const Periodo mes = periodoMesAtual(agora());
    double t = 0;
    qint64 v = 0, p = 0;
    if (vendas()) {
        abre(Qry, sql(Sql::VendasUsuario), mes);
        t = Qry.fieldByName("TotalVendas").asFloat();
        v = Qry.fieldByName("qtdVendas").asInteger();
        p = Qry.fieldByName("qtdProdVendidos").asInteger();
        VUsuarios.usuario = Qry.fieldByName("usuario").asString();
        VUsuarios.totalVendas = valor(t);
        VUsuarios.comissoes = QStringLiteral("0");
        VUsuarios.quantidadeVendas = textoInteiro(v);
        VUsuarios.quantidadeProdutos = textoInteiro(p);
    }
    if (nfe()) {
        abre(Qry, sql(Sql::VendasUsuarioNfe), mes);
        VUsuarios.usuario = Qry.fieldByName("usuario").asString();
        VUsuarios.totalVendas = valor(Qry.fieldByName("TotalVendas").asFloat() + t);
        VUsuarios.comissoes = QStringLiteral("0");
        VUsuarios.quantidadeVendas = textoInteiro(Qry.fieldByName("qtdVendas").asInteger() + v);
        VUsuarios.quantidadeProdutos = textoInteiro(Qry.fieldByName("qtdProdVendidos").asInteger() + p);
    }
}

void uConsultas::RelatorioVendasDiarias(erp::ErpQuery& Qry) {
    const Periodo hoje = periodoHoje(agora());
    double r = 0;
    if (vendas()) {
        abre(Qry, sql(Sql::VendasDiarias), hoje);
        r = Qry.fieldByName("total").asFloat();
        vRelDiario.VendasDiarias = valor(r);
    }
    if (nfe()) {
        abre(Qry, sql(Sql::VendasDiariasNfe), hoje);
        vRelDiario.VendasDiarias = valor(Qry.fieldByName("total").asFloat() + r);
    }
}

void uConsultas::RelatorioVendasLucros(erp::ErpQuery& Qry) {
    const Periodo hoje = periodoHoje(agora());
    double r = 0;
    if (vendas()) {
        abre(Qry, sql(Sql::LucroDiario), hoje);
        r = Qry.fieldByName("lucroDiario").asFloat();
        vRelDiario.LucroDiario = valor(r);
    }
    if (nfe()) {
        abre(Qry, sql(Sql::LucroDiarioNfe), hoje);
        vRelDiario.LucroDiario = valor(Qry.fieldByName("lucroDiario").asFloat() + r);
    }
}

// ---- the statements, for the statement test

erp::ErpStatements MetricStatements() {
    erp::ErpStatements all;
    for (const NamedStatement& s : kStatements) {
        const QString& text = sql(s.id);
        all.push_back({QString::fromLatin1(s.name), s.sample ? sql(s.id, QString::fromUtf8(s.sample)) : text});
    }
    for (erp::ErpStatement& s : caixasStatements()) all.push_back(std::move(s));
    return all;
}

}  // namespace velorix::metrics
