// Every statement the program runs against the ERP database must prepare and run on the
// fixture's schema, with its parameters bound the way the program binds them, and find the
// seeded rows. The statements come from the modules themselves, not from copies.
#include "erp/Empresa.h"
#include "metrics/uConsultas.h"
#include "store/StoreLink.h"
#include "tests/support/ErpFixture.h"
#include "uploads/DetailUploads.h"

#include <QDate>
#include <QDateTime>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTime>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using velorix::testing::ErpFixture;

namespace {

// The program's own statements, as each module runs them.
std::vector<velorix::erp::ErpStatement> allStatements() {
    std::vector<velorix::erp::ErpStatement> all;
    for (auto part : {velorix::erp::EmpresaStatements(), velorix::store::StoreErpStatements(),
                      velorix::metrics::MetricStatements(), velorix::uploads::DetailStatements()}) {
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

// One of everything the statements join, all in March 2024.
void seed(ErpFixture& erp) {
    const QDate day(2024, 3, 15);
    auto q = [](const char* s) { return QString::fromUtf8(s); };
    erp.insert(q("cidade"), {{q("codigo"), 1}, {q("nome"), q("São Paulo")}, {q("coduf"), 35}, {q("uf"), q("SP")}});
    erp.insert(q("empresa"), {{q("codigo"), 1},
                              {q("cnpj"), q("12.345.678/0001-90")},
                              {q("fantasia"), q("Mercadinho")},
                              {q("razao"), q("Mercadinho Ltda")},
                              {q("usa_pdv"), q("S")},
                              {q("id_cidade"), 1}});
    erp.insert(q("config"), {{q("catalogo_user"), q("80A1B2")}, {q("catalogo_base"), q("80C3D4")}});
    erp.insert(q("usuarios"), {{q("codigo"), 1}, {q("login"), q("caixa1")}, {q("ativo"), q("S")}});
    erp.insert(q("pessoa"), {{q("codigo"), 1}, {q("razao"), q("Cliente")}, {q("ativo"), q("S")}, {q("cli"), q("S")}});
    erp.insert(q("pessoa"),
               {{q("codigo"), 2}, {q("razao"), q("Fornecedor")}, {q("ativo"), q("S")}, {q("forn"), q("S")}});
    erp.insert(q("vendedores"), {{q("codigo"), 1}, {q("nome"), q("Ana")}});
    erp.insert(q("produto"), {{q("codigo"), 1},
                              {q("descricao"), q("Pão de Açúcar")},
                              {q("codbarra"), q("7891234567890")},
                              {q("pr_custo2"), 3.5},
                              {q("qtd_atual"), 2},
                              {q("qtd_min"), 5},
                              {q("ativo"), q("S")},
                              {q("restautante"), q("S")}});
    erp.insert(q("produto_serial"), {{q("codigo"), 1},
                                     {q("id_produto"), 1},
                                     {q("numero_serie"), q("SN-1")},
                                     {q("quantidade"), 1},
                                     {q("situacao"), q("B")},
                                     {q("data_baixa"), day}});
    erp.insert(q("forma_pagamento"), {{q("codigo"), 1}, {q("descricao"), q("Dinheiro")}});
    for (const auto& [codigo, situacao] : {std::pair{1, "F"}, std::pair{2, "C"}}) {
        erp.insert(q("vendas_master"), {{q("codigo"), codigo},
                                        {q("data_emissao"), day},
                                        {q("hora"), QTime(10, 30)},
                                        {q("situacao"), q(situacao)},
                                        {q("total"), 20.0},
                                        {q("flag_nfce"), q("N")},
                                        {q("lote"), 7},
                                        {q("fk_caixa"), 1},
                                        {q("fk_usuario"), 1}});
        erp.insert(q("vendas_detalhe"), {{q("fkvenda"), codigo},
                                         {q("id_produto"), 1},
                                         {q("qtd"), 2},
                                         {q("preco"), 10},
                                         {q("vdesconto"), 0},
                                         {q("total"), 20},
                                         {q("pr_custo"), 3.5},
                                         {q("situacao"), q(situacao)}});
        erp.insert(q("vendas_fpg"), {{q("codigo"), codigo},
                                     {q("vendas_master"), codigo},
                                     {q("id_forma"), 1},
                                     {q("tipo"), q("D")},
                                     {q("situacao"), q(situacao)},
                                     {q("valor"), 20},
                                     {q("total"), 20}});
    }
    for (const auto& [codigo, situacao] : {std::pair{1, "2"}, std::pair{2, "3"}}) {
        erp.insert(q("nfe_master"), {{q("codigo"), codigo},
                                     {q("numero"), 100 + codigo},
                                     {q("nome"), q("Cliente")},
                                     {q("situacao"), q(situacao)},
                                     {q("total"), 50},
                                     {q("data_emissao"), day},
                                     {q("fk_usuario"), 1},
                                     {q("importou"), q("N")}});
        erp.insert(q("nfe_detalhe"), {{q("fknfe"), codigo},
                                      {q("id_produto"), 1},
                                      {q("qtd"), 5},
                                      {q("preco"), 10},
                                      {q("desconto"), 0},
                                      {q("total"), 50}});
    }
    erp.insert(q("nfce_master"),
               {{q("situacao"), q("T")}, {q("total"), 20}, {q("data_emissao"), day}, {q("fk_venda"), 1}});
    erp.insert(q("caixa"), {{q("emissao"), day}, {q("entrada"), 100}, {q("saida"), 30}});
    erp.insert(q("contas"), {{q("codigo"), 1},
                             {q("descricao"), q("Caixa 01")},
                             {q("data_abertura"), day},
                             {q("id_usuario"), 1},
                             {q("lote"), 7},
                             {q("tipo"), q("S")},
                             {q("situacao"), q("A")}});
    erp.insert(q("contas_movimento"), {{q("lote"), 7},
                                       {q("id_usuario"), 1},
                                       {q("hora"), QTime(8, 0)},
                                       {q("historico"), q("ABERTURA DE CAIXA")},
                                       {q("entrada"), 100},
                                       {q("saida"), 0}});
    erp.insert(q("creceber"), {{q("codigo"), 1},
                               {q("fkcliente"), 1},
                               {q("id_vendedor"), 1},
                               {q("doc"), q("NF101")},
                               {q("historico"), q("Parcela 1/2")},
                               {q("dtvencimento"), QDate(2024, 3, 20)},
                               {q("valor"), 50},
                               {q("vrecebido"), 0},
                               {q("situacao"), q("A")}});
    erp.insert(q("cpagar"), {{q("codigo"), 1},
                             {q("fkfornece"), 2},
                             {q("doc"), q("B55")},
                             {q("historico"), q("Boleto")},
                             {q("dtvencimento"), QDate(2024, 3, 10)},
                             {q("valor"), 80},
                             {q("data_pagamento"), QDate(2024, 3, 9)},
                             {q("situacao"), q("P")}});
    erp.insert(q("compra"), {{q("id"), 1},
                             {q("nr_nota"), 555},
                             {q("dtemissao"), QDate(2024, 3, 12)},
                             {q("status"), q("F")},
                             {q("total"), 300}});
}

TEST(ErpStatements, EveryStatementPreparesRunsAndFindsTheSeededRows) {
    auto erp = ErpFixture::create(QStringLiteral("statements"));
    seed(*erp);
    const QDate first(2024, 3, 1), last(2024, 3, 31);
    const std::vector<velorix::erp::ErpStatement> statements = allStatements();
    ASSERT_FALSE(statements.empty());
    for (const velorix::erp::ErpStatement& s : statements) {
        SCOPED_TRACE(s.name.toStdString());
        const QString& sql = s.sql;
        QSqlQuery q(erp->database());
        q.setForwardOnly(true);
        if (!q.prepare(sql)) {
            ADD_FAILURE() << "prepare: " << q.lastError().text().toStdString();
            continue;
        }
        const int params = int(sql.count(QRegularExpression(QStringLiteral(":[A-Za-z]+[0-9]"))));
        // A single parameter is always "before this day".
        const QList<QDate> dates = params == 1 ? QList<QDate>{last} : QList<QDate>{first, last};
        for (int i = 0; i < params; ++i)
            q.addBindValue(!s.timestamps ? QVariant(dates[i]) : QVariant(QDateTime(dates[i], QTime(0, 0))));
        if (!q.exec()) {
            ADD_FAILURE() << "exec: " << q.lastError().text().toStdString();
            continue;
        }
        EXPECT_TRUE(q.next()) << "no row";
        while (q.isValid()) {
            for (int i = 0; i < q.record().count(); ++i) (void)q.value(i);
            q.next();
        }
        EXPECT_FALSE(q.lastError().isValid()) << q.lastError().text().toStdString();
    }
    EXPECT_EQ(erp->openTransactionCount(), 0);
}

}  // namespace
