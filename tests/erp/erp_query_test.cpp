// The query object against the real Firebird server: parameters by position, reading rules,
// errors with the server's message, and no transaction left behind.
#include "erp/Conexao.h"
#include "erp/ErpQuery.h"
#include "tests/support/ErpFixture.h"

#include <QDate>
#include <QTime>

#include <gtest/gtest.h>

using namespace velorix;
using namespace velorix::erp;

namespace {

class ErpQueryTest : public ::testing::Test {
protected:
    void SetUp() override {
        erp = velorix::testing::ErpFixture::create(QStringLiteral("erpquery"));
        erp->exec(
            "CREATE TABLE t (id INTEGER, s CHAR(1), v VARCHAR(10), n NUMERIC(15,2), q NUMERIC(15,3), "
            "d DATE, h TIME)");
        erp->insert("t", {{"id", 1},
                          {"s", "F"},
                          {"v", "ana "},
                          {"n", 10.25},
                          {"q", 2.5},
                          {"d", QDate(2025, 3, 1)},
                          {"h", QTime(8, 5, 30)}});
        erp->insert("t", {{"id", 2},
                          {"s", "C"},
                          {"v", QStringLiteral("João")},
                          {"n", -2.35},
                          {"q", 1},
                          {"d", QDate(2025, 3, 31)},
                          {"h", QVariant()}});
        erp->insert("t", {{"id", 3},
                          {"s", QVariant()},
                          {"v", QVariant()},
                          {"n", QVariant()},
                          {"q", QVariant()},
                          {"d", QVariant()},
                          {"h", QVariant()}});
        conexao.setParams(velorix::testing::bancoOf(*erp));
        QString err;
        ASSERT_TRUE(conexao.open(&err)) << err.toStdString();
    }

    std::unique_ptr<velorix::testing::ErpFixture> erp;
    Conexao conexao;
};

}  // namespace

TEST_F(ErpQueryTest, ParametersGoByPositionWhateverTheirNames) {
    ErpQuery q(conexao.database());
    // The markers' names run against their order; a colon inside a literal is no marker.
    q.setSql("select count(*) qtd, ':nao' lit from t where (d >= :ZETA) and (d <= :alfa)");
    ASSERT_EQ(q.paramCount(), 2);
    q.setParamDate(0, QDate(2025, 3, 1));
    q.setParamDate(1, QDate(2025, 3, 30));
    q.open();
    EXPECT_EQ(q.fields(0).asInteger(), 1);
    EXPECT_EQ(q.fieldByName("LIT").asString(), ":nao");

    // Same object, new text: the old values are gone, the statement text is two lines.
    q.close();
    q.clearSql();
    q.addSql("select count(*) from t");
    q.addSql("where d between ? and :DATA2");
    ASSERT_EQ(q.paramCount(), 2);
    q.setParamDate(0, QDate(2025, 3, 2));
    q.setParamDate(1, QDate(2025, 3, 31));
    q.open();
    EXPECT_EQ(q.fields(0).asInteger(), 1);

    EXPECT_THROW(q.setParamDate(2, QDate(2025, 1, 1)), std::out_of_range);
}

TEST_F(ErpQueryTest, ReadingRowsNullsAndTheEnd) {
    ErpQuery q(conexao.database());
    q.setSql("select id, s, v, n, q, d, h from t order by id");
    q.open();
    ASSERT_FALSE(q.eof());
    // row 1: CHAR comes trimmed, VARCHAR as stored; numbers, dates, a TIME on the zero date
    EXPECT_EQ(q.fieldByName("s").asString(), "F");
    EXPECT_EQ(q.fieldByName("V").asString(), "ana ");
    EXPECT_DOUBLE_EQ(q.fieldByName("n").asFloat(), 10.25);
    EXPECT_EQ(q.fieldByName("q").asInteger(), 3);  // 2.5 rounds away from zero
    EXPECT_EQ(q.fieldByName("d").asDateTime(), QDateTime(QDate(2025, 3, 1), QTime(0, 0)));
    EXPECT_EQ(q.fieldByName("h").asDateTime(), QDateTime(QDate(1899, 12, 30), QTime(8, 5, 30)));
    q.next();
    EXPECT_EQ(q.fieldByName("v").asString(), QStringLiteral("João"));
    EXPECT_DOUBLE_EQ(q.fields(3).asFloat(), -2.35);
    q.next();
    // row 3: NULL reads as 0, the empty text, the zero date-time
    EXPECT_EQ(q.fields(0).asInteger(), 3);
    EXPECT_TRUE(q.fields(1).isNull());
    EXPECT_EQ(q.fields(1).asString(), "");
    EXPECT_EQ(q.fields(3).asFloat(), 0);
    EXPECT_EQ(q.fields(4).asInteger(), 0);
    EXPECT_EQ(q.fields(5).asDateTime(), zeroDateTime());
    EXPECT_EQ(q.fields(6).asDateTime(), QDateTime(QDate(1899, 12, 30), QTime(0, 0)));
    EXPECT_FALSE(q.eof());
    // past the last row: the last row stays
    q.next();
    EXPECT_TRUE(q.eof());
    EXPECT_EQ(q.fields(0).asInteger(), 3);
    q.next();
    EXPECT_TRUE(q.eof());
    EXPECT_EQ(q.fields(0).asInteger(), 3);

    // no rows at all: every field is NULL, names still known
    q.setSql("select id, s, d from t where id < 0");
    q.open();
    EXPECT_TRUE(q.eof());
    EXPECT_TRUE(q.fieldByName("id").isNull());
    EXPECT_EQ(q.fieldByName("id").asFloat(), 0);
    EXPECT_EQ(q.fieldByName("s").asString(), "");
    EXPECT_EQ(q.fieldByName("d").asDateTime(), zeroDateTime());
    EXPECT_THROW(q.fieldByName("nope"), DbError);
    EXPECT_THROW(q.fields(3), DbError);
}

TEST_F(ErpQueryTest, ErrorsCarryTheDatabaseMessage) {
    ErpQuery q(conexao.database());
    q.setSql("select nocolumn from t");
    try {
        q.open();
        FAIL() << "a missing column must raise";
    } catch (const DbError& e) {
        EXPECT_NE(std::string(e.what()).find("Column unknown"), std::string::npos) << e.what();
    }
    EXPECT_FALSE(q.active());
    EXPECT_THROW(q.fields(0), DbError);

    q.clearSql();
    EXPECT_THROW(q.open(), DbError);  // an empty statement
    EXPECT_EQ(erp->openTransactionCount(), 0);
}

TEST_F(ErpQueryTest, EachOpenEndsItsTransactionAndSeesFreshData) {
    ErpQuery q(conexao.database());
    // a one-row aggregate is done with its transaction inside open()
    q.setSql("select count(*) from t");
    q.open();
    EXPECT_EQ(q.fields(0).asInteger(), 3);
    EXPECT_EQ(erp->openTransactionCount(), 0);

    // rows still to read keep it open; reaching the end, or close(), ends it
    q.setSql("select id from t order by id");
    q.open();
    EXPECT_EQ(erp->openTransactionCount(), 1);
    q.next();
    q.next();
    EXPECT_EQ(erp->openTransactionCount(), 0);
    EXPECT_EQ(q.fields(0).asInteger(), 3);
    q.open();
    EXPECT_EQ(erp->openTransactionCount(), 1);
    q.close();
    EXPECT_EQ(erp->openTransactionCount(), 0);
    {
        ErpQuery other(conexao.database());
        other.setSql("select id from t");
        other.open();
        EXPECT_EQ(erp->openTransactionCount(), 1);
    }
    EXPECT_EQ(erp->openTransactionCount(), 0);

    // a reopened statement sees rows committed since its last run
    q.setSql("select count(*) from t");
    q.open();
    EXPECT_EQ(q.fields(0).asInteger(), 3);
    erp->insert("t", {{"id", 4}});
    q.open();
    EXPECT_EQ(q.fields(0).asInteger(), 4);
}

TEST_F(ErpQueryTest, TextInCharacterSetNoneReadsAsWindows1252UnlessItIsUtf8) {
    // Columns in NONE hold the bytes their writer sent: the old code page, or UTF-8.
    erp->exec(
        "CREATE TABLE nenhum (id INTEGER, n VARCHAR(20) CHARACTER SET NONE, c CHAR(8) CHARACTER SET NONE, "
        "w VARCHAR(20), d DATE, v NUMERIC(15,2))");
    erp->exec(
        "INSERT INTO nenhum VALUES (1, CAST(x'4A6FE36F2080939681' AS VARCHAR(20) CHARACTER SET NONE), "
        "CAST(x'41E7FA' AS CHAR(8) CHARACTER SET NONE), 'ok', DATE '2025-03-01', 10.25)");
    erp->exec(
        "INSERT INTO nenhum VALUES (2, CAST(_UTF8 'João €' AS VARCHAR(20) CHARACTER SET NONE), 'abc', "
        "'São', NULL, NULL)");
    erp->exec("INSERT INTO nenhum (id) VALUES (3)");

    ErpQuery q(conexao.database());
    q.setSql("select id, n, c, w, d, v from nenhum where id >= :primeiro order by id");
    q.setParam(0, 1);
    q.open();
    EXPECT_EQ(q.fieldByName("n").asString(), QString::fromUtf8("Jo\u00e3o \u20ac\u201c\u2013\u0081"));
    EXPECT_EQ(q.fieldByName("c").asString(), QString::fromUtf8("A\u00e7\u00fa"));  // CHAR: trimmed
    EXPECT_EQ(q.fieldByName("w").asString(), "ok");
    EXPECT_EQ(q.fieldByName("d").asDateTime(), QDateTime(QDate(2025, 3, 1), QTime(0, 0)));
    EXPECT_DOUBLE_EQ(q.fieldByName("v").asFloat(), 10.25);
    EXPECT_EQ(q.fields(0).asInteger(), 1);
    q.next();
    EXPECT_EQ(q.fieldByName("n").asString(), QString::fromUtf8("Jo\u00e3o \u20ac"));
    EXPECT_EQ(q.fieldByName("c").asString(), "abc");
    EXPECT_EQ(q.fieldByName("w").asString(), QString::fromUtf8("S\u00e3o"));
    q.next();
    EXPECT_TRUE(q.fieldByName("n").isNull());
    EXPECT_EQ(q.fieldByName("c").asString(), "");
    EXPECT_EQ(q.fieldByName("d").asDateTime(), zeroDateTime());
    EXPECT_EQ(q.fieldByName("v").asFloat(), 0);
    q.next();
    EXPECT_TRUE(q.eof());
    EXPECT_EQ(erp->openTransactionCount(), 0);

    // more columns than the client library is first asked to describe: the NONE texts past the eighth
    // are found and decoded, alone or after one within the first eight
    for (const QString& sql :
         {QStringLiteral("select id, w, d, v, id as id2, w as w2, d as d2, v as v2, n, c from nenhum where id = 1"),
          QStringLiteral("select n, id, w, d, v, id as id2, w as w2, d as d2, v as v2, c from nenhum where id = 1")}) {
        SCOPED_TRACE(sql.toStdString());
        q.setSql(sql);
        q.open();
        ASSERT_EQ(q.fieldCount(), 10);
        EXPECT_EQ(q.fieldByName("n").asString(), QString::fromUtf8("Jo\u00e3o \u20ac\u201c\u2013\u0081"));
        EXPECT_EQ(q.fieldByName("c").asString(), QString::fromUtf8("A\u00e7\u00fa"));
        EXPECT_DOUBLE_EQ(q.fieldByName("v2").asFloat(), 10.25);
        q.close();
    }

    // the server's own message when such a statement fails
    q.setSql("select n, nada from nenhum");
    try {
        q.open();
        FAIL() << "a missing column must raise";
    } catch (const DbError& e) {
        EXPECT_NE(std::string(e.what()).find("Column unknown"), std::string::npos) << e.what();
    }
    EXPECT_EQ(erp->openTransactionCount(), 0);
}
