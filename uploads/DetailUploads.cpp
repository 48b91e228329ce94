#include "uploads/DetailUploads.h"

#include "base/Formats.h"
#include "base/VisibleText.h"
#include "erp/ErpRows.h"
#include "uploads/DetailTransport.h"
#include "uploads/JsonText.h"

#include <QSqlField>
#include <QSqlRecord>
#include <stdexcept>

namespace velorix::uploads {

namespace {

// The statements as the ERP runs them (the profit margin divides through NULLIF: a day whose
// line totals sum to zero gets an empty margin instead of failing the whole upload).
const char* const sqlVendas =
    "SELECT codigo, flag_nfce, hora, data_emissao, total, situacao FROM vendas_master  WHERE situacao NOT IN ('X', 'G') AND data_emissao BETWEEN :data1 AND :data2 AND total > 0";
const char* const sqlVendasFiscal =
    "SELECT numero, data_emissao, total, nome FROM nfe_master  WHERE situacao = '2' and importou <> 'D' AND data_emissao BETWEEN :data1 AND :data2 AND total > 0";
const char* const sqlForma =
    "SELECT forma_pgto.descricao, nt.data_emissao, vd.codigo, vd.vendas_master, vd.situacao, SUM(vd.TOTAL) AS valor FROM vendas_fpg vd INNER JOIN forma_pagamento forma_pgto ON forma_pgto.codigo = vd.id_forma INNER JOIN vendas_master nt ON nt.codigo = vd.vendas_master WHERE nt.situacao = 'F' AND vd.TIPO <> 'T' AND vd.TOTAL > 0 AND vd.situacao = 'F' AND nt.data_emissao BETWEEN :data1 AND :data2 GROUP BY forma_pgto.descricao, nt.data_emissao, vd.codigo, vd.vendas_master, vd.situacao ";
const char* const sqlFormaNfce =
    "SELECT forma_pgto.descricao, nt.data_emissao, vd.codigo, vd.situacao, SUM(vd.TOTAL) AS valor FROM vendas_fpg vd INNER JOIN forma_pagamento forma_pgto ON forma_pgto.codigo = vd.id_forma INNER JOIN nfce_master nt ON nt.fk_venda = vd.vendas_master WHERE nt.situacao = 'T' AND vd.TIPO <> 'T' AND vd.TOTAL > 0 AND vd.situacao = 'F' AND nt.data_emissao BETWEEN :data1 AND :data2 GROUP BY forma_pgto.descricao, nt.data_emissao, vd.situacao, vd.codigo";
const char* const sqlPagar =
    "SELECT Cp.*, pessoa.razao FROM cpagar CP LEFT JOIN pessoa ON pessoa.codigo = cp.fkfornece WHERE cp.codigo > 0 AND cp.DTVENCIMENTO >= :data1 AND cp.DTVENCIMENTO <= :data2 AND CP.situacao <> 'X' /*ordem*/";
const char* const sqlReceber =
    "select CR.*, pessoa.razao, ved.nome as vendedor from creceber CR left join pessoa on pessoa.codigo=cr.fkcliente left join vendedores ved on ved.codigo=cr.id_vendedor WHERE cr.codigo > 0 AND cr.DTVENCIMENTO >= :data1 AND cr.DTVENCIMENTO <= :data2 AND cr.situacao <> 'T' /*ordem*/";
const char* const sqlLucro =
    "SELECT vm.data_emissao, SUM(vd.total - (vd.pr_custo * vd.qtd)) AS TotalLucro, (SUM(vd.total - (vd.pr_custo * vd.qtd)) / NULLIF(SUM(vd.total), 0)) * 100 AS MargemPercentual FROM VENDAS_DETALHE vd LEFT JOIN vendas_master vm ON vm.codigo = vd.fkvenda LEFT JOIN VENDAS_FPG vf ON vf.vendas_master = vd.fkvenda WHERE vm.data_emissao BETWEEN :data1 AND :data2 AND vf.tipo <> 'T' GROUP BY vm.data_emissao ORDER BY vm.data_emissao";
const char* const sqlProdutosMais =
    "SELECT FIRST 10        COUNT(vd.qtd) AS qtd,        p.descricao,  p.codigo,        vd.fkvenda FROM vendas_detalhe vd INNER JOIN vendas_master vm ON vd.fkvenda = vm.codigo INNER JOIN produto p ON vd.id_produto = p.codigo WHERE (vm.situacao = 'F') AND (vd.situacao = 'F') AND (vm.data_emissao BETWEEN :data1 AND :data2) GROUP BY p.descricao, p.codigo, vd.fkvenda ORDER BY qtd DESC;";
const char* const sqlCompras =
    "SELECT id, dtemissao, nr_nota, status, total FROM compra WHERE dtemissao BETWEEN :data1 AND :data2 AND   status <> 'A' AND   total > 0 ";
const char* const sqlQualidade =
    "SELECT ps.codigo, pro.descricao, ps.id_produto, ps.situacao, ps.data_baixa, ps.numero_serie, ps.quantidade FROM produto_serial ps LEFT JOIN produto pro ON pro.codigo = ps.id_produto WHERE ps.situacao <> 'C' and ps.DATA_BAIXA BETWEEN :data1 AND :data2";

using C = Conversion;

// The bills' record, shared by payables and receivables.
std::vector<DetailField> billFields() {
    return {{"codigo", "codigo", C::Text},
            {"fk_venda", "doc", C::Text},
            {"data_emissao", "DTVENCIMENTO", C::DateTime},
            {"descricao", "historico", C::Text},
            {"valor", "valor", C::Number},
            {"situacao", "situacao", C::Text}};
}

// In the order of DetailRoutineId.
const DetailRoutine kRoutines[] = {
    {sqlVendas,
     false,
     "vendas",
     "api_vendas.php",
     {{"codigo", "codigo", C::Text},
      {"fk_venda", "flag_nfce", C::Text},
      {"descricao", "hora", C::Time},
      {"data_emissao", "data_emissao", C::DateTime},
      {"valor", "total", C::Number},
      {"situacao", "situacao", C::Text}},
     "VENDAS ",
     "Nenhum CANCELADOS encontrado.",
     "CANCELADO "},
    {sqlVendasFiscal,
     false,
     "venda_nfe",
     "api_vendas_fiscal.php",
     {{"codigo", "numero", C::Text},
      {"data_emissao", "data_emissao", C::DateTime},
      {"total", "total", C::Number},
      {"situacao", "nome", C::Text}},
     "NFE ",
     "Nenhum VENDA NFE encontrado.",
     "FISCAL "},
    {sqlForma,
     false,
     "forma",
     "api_forma.php",
     {{"codigo", "codigo", C::Text},
      {"fk_venda", "vendas_master", C::Text},
      {"data_emissao", "data_emissao", C::DateTime},
      {"descricao", "descricao", C::Text},
      {"valor", "valor", C::Number},
      {"situacao", "situacao", C::Text}},
     "FORMA ",
     QStringLiteral("Tabela Forma não fiscal vazia."),
     ""},
    {sqlFormaNfce,
     false,
     "nfce",
     "api_nfce.php",
     {{"codigo", "codigo", C::Text},
      {"data_emissao", "data_emissao", C::DateTime},
      {"descricao", "descricao", C::Text},
      {"valor", "valor", C::Number},
      {"situacao", "situacao", C::Text}},
     "nfce ",
     "Tabela Forma fiscal vazia.",
     ""},
    {sqlPagar, true, "pagar", "api_pagar.php", billFields(), "A PAGAR ", "Tabela Pagar vazia.", ""},
    {sqlReceber, true, "receber", "api_receber.php", billFields(), "RECEBER ", "Tabela Pagar Receber.", ""},
    {sqlLucro,
     false,
     "lucro",
     "api_lucro.php",
     {{"fk_venda", "MargemPercentual", C::Text},
      {"descricao", "", C::ClockMonthYear},
      {"data_emissao", "data_emissao", C::DateTime},
      {"valor", "TotalLucro", C::Number}},
     "LUCRO",
     QStringLiteral("Lucro não encontrado."),
     ""},
    {sqlProdutosMais,
     false,
     "produto_mais",
     "api_produto_mais.php",
     {{"codigo", "codigo", C::Text}, {"fk_venda", "qtd", C::Text}, {"descricao", "descricao", C::Text}},
     "PRODUTO MAIS ",
     "Nenhum Produto encontrado.",
     "",
     true},
    {sqlCompras,
     false,
     "compras",
     "api_compras.php",
     {{"codigo", "id", C::Text},
      {"fk_venda", "nr_nota", C::Text},
      {"data_emissao", "dtemissao", C::DateTime},
      {"total", "total", C::Number},
      {"situacao", "status", C::Text}},
     "COMPRAS ",
     "Tabela compras vazia.",
     ""},
    {sqlQualidade,
     true,
     "qualidade",
     "api_qualidade.php",
     {{"codigo", "codigo", C::Text},
      {"fk_venda", "numero_serie", C::Text},
      {"descricao", "descricao", C::Text},
      {"lote", "numero_serie", C::Text},
      {"data_emissao", "DATA_BAIXA", C::DateTime},
      {"valor", "quantidade", C::Number},
      {"situacao", "situacao", C::Text}},
     "QUALDIDADE ",
     "Nenhum Qualidade encontrado.",
     "Erro na QUALIDADE "},
};

struct Column {
    int index = -1;
    bool fixedChar = false;
};

QString textValue(const QVariant& v, bool fixedChar, QChar decimalSeparator) {
    if (v.isNull()) return {};
    switch (v.metaType().id()) {
        case QMetaType::Double:
        case QMetaType::Float: {
            // A computed figure as the data layer shows it: the regional decimal mark.
            QString s = QString::fromLatin1(FormatNumber(v.toDouble()));
            if (decimalSeparator != QChar('.')) s.replace('.', decimalSeparator);
            return s;
        }
        case QMetaType::QString: return fixedChar ? erp::TrimCharPadding(v.toString()) : v.toString();
        default: return v.toString();
    }
}

// The statement as the routine runs it: three of them put their order clause in through the
// placeholder, by way of the scratch texts vSql1 and vOrdem.
QString statementOf(const DetailRoutine& r) {
    if (!r.orderPlaceholder) return r.statement;
    QString vSql1, vOrdem;
    vSql1 = r.statement;
    vOrdem = "ORDER BY codigo ";
    return vSql1.replace("/*ordem*/", vOrdem);
}

// Runs the routine's statement and writes its envelope into `body`; gives the number of records,
// 0 when it has no row. The query (and its transaction) ends before anything goes on the wire.
qint64 writeDocument(const DetailUpload& u, const DetailRoutine& r, const QString& mesAno, QChar decimalSeparator,
                     QByteArray& body) {
    erp::ErpRows rows(u.erp);
    rows.open(statementOf(r), [&u](int, const QString& name) {
        return name.compare(QLatin1String("data1"), Qt::CaseInsensitive) == 0 ? u.DataInicio : u.DataFim;
    });
    if (!rows.next()) return 0;

    const QSqlRecord rec = rows.record();
    std::vector<Column> cols;
    cols.reserve(r.fields.size());
    for (const DetailField& f : r.fields) {
        Column c;
        if (f.conversion != C::ClockMonthYear) {
            c.index = rec.indexOf(f.column);
            if (c.index < 0) throw std::runtime_error(("Field '" + f.column + "' not found").toStdString());
            c.fixedChar = erp::IsCharColumn(rec.field(c.index));
        }
        cols.push_back(c);
    }

    JsonText json(body);
    json.beginObject();
    json.key(r.listKey);
    json.beginArray();
    qint64 records = 0;
    do {
        ++records;
        json.beginObject();
        for (size_t i = 0; i < r.fields.size(); ++i) {
            const DetailField& f = r.fields[i];
            json.key(f.key);
            if (f.conversion == C::ClockMonthYear) {
                json.string(mesAno);
                continue;
            }
            const QVariant v = rows.value(cols[i].index);
            switch (f.conversion) {
                case C::Text: json.string(textValue(v, cols[i].fixedChar, decimalSeparator)); break;
                case C::Number: json.number(v.isNull() ? 0.0 : v.toDouble()); break;
                case C::DateTime: AppendDateTimeText(json, v); break;
                case C::Time: AppendTimeText(json, v); break;
                case C::ClockMonthYear: break;
            }
        }
        json.endObject();
        // A row that fails to fetch throws: a cut-short list must not go out.
    } while (rows.next());
    json.endArray();
    json.endObject();
    return records;
}

// The ERP's errors as the driver words them, on one line.
QString messageOf(const std::exception& e) {
    if (const auto* db = dynamic_cast<const erp::DbError*>(&e)) return db->oneLine();
    return QString::fromUtf8(e.what());
}

}  // namespace

base::Outcome RunDetailUpload(const DetailUpload& u, const DetailRoutine& r) {
    const QString outerPrefix = r.bestSeller ? QStringLiteral("Erro geral: ") : r.failurePrefix;
    auto failed = [](const QString& why) { return base::Outcome{false, 0, why}; };
    try {
        const base::RegionalSettings rs = u.settings();
        QString mesAno;
        for (const DetailField& f : r.fields) {
            if (f.conversion == C::ClockMonthYear) mesAno = base::FormatDateTime("mmyyyy", u.now(), rs);
        }
        QByteArray body;
        const qint64 records = writeDocument(u, r, mesAno, rs.decimalSeparator, body);
        if (records == 0) {
            u.write(r.noRowsLine);
            return {true, 0, {}};
        }
        const QString url = net::UploadUrl(u.panel.endpointBase, u.vCNPJ, r.endpointFile);
        if (!r.bestSeller) {
            u.write(r.successPrefix + base::AnswerExcerpt(PostJson(url, body, u.panel)));
            return {true, records, {}};
        }
        try {
            u.write(r.successPrefix + base::AnswerExcerpt(PostJson(url, body, u.panel, DetailKind::BestSeller)));
            return {true, records, {}};
        } catch (const DetailRequestError& e) {
            if (e.statusFailure()) {
                u.write("Erro HTTP: " + messageOf(e) + " - " + base::AnswerExcerpt(e.body()));
            } else {
                u.write("Erro: " + messageOf(e));
            }
            return failed(messageOf(e));
        } catch (const std::exception& e) {
            u.write("Erro: " + messageOf(e));
            return failed(messageOf(e));
        }
    } catch (const std::exception& e) {
        u.write(outerPrefix + messageOf(e));
        return failed(messageOf(e));
    }
}

QString StatusName(const DetailRoutine& r) {
    QString name = r.endpointFile;
    if (name.startsWith(QLatin1String("api_"))) name.remove(0, 4);
    if (name.endsWith(QLatin1String(".php"))) name.chop(4);
    return name;
}

const DetailRoutine& DetailRoutineOf(DetailRoutineId id) { return kRoutines[static_cast<int>(id)]; }

erp::ErpStatements DetailStatements() {
    erp::ErpStatements all;
    for (const DetailRoutine& r : kRoutines) all.push_back({r.listKey, statementOf(r), true});
    return all;
}

}  // namespace velorix::uploads
