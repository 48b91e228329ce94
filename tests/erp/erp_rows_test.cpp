// The row reader every ERP read goes through, against the real Firebird server: markers bound by
// name, the character-set-NONE path behind the same calls, and the server's text in its errors.
#include "erp/Conexao.h"
#include "erp/ErpRows.h"
#include "tests/support/ErpFixture.h"

#include <QDate>

#include <gtest/gtest.h>

using namespace velorix;
using namespace velorix::erp;

namespace {

class ErpRowsTest : public ::testing::Test {
protected:
    void SetUp() override {
        erp = velorix::testing::ErpFixture::create(QStringLiteral("erprows"));
        erp->exec("CREATE TABLE t (id INTEGER, d DATE, n VARCHAR(10) CHARACTER SET NONE, u VARCHAR(10))");
        erp->exec("INSERT INTO t VALUES (1, DATE '2025-03-01', CAST(x'E7E3' AS VARCHAR(10) CHARACTER SET NONE), 'a')");
        erp->exec("INSERT INTO t VALUES (2, DATE '2025-03-10', 'b', 'b')");
        erp->exec("INSERT INTO t VALUES (3, DATE '2025-03-20', 'c', 'c')");
        conexao.setParams(velorix::testing::bancoOf(*erp));
        QString err;
        ASSERT_TRUE(conexao.open(&err)) << err.toStdString();
    }

    // The ids the statement gives, each marker bound by its name.
    std::vector<int> ids(const QString& sql) {
        ErpRows rows(conexao.database());
        rows.open(sql, [](int, const QString& name) {
            return name.compare("ate", Qt::CaseInsensitive) == 0 ? QDate(2025, 3, 15) : QDate(2025, 3, 5);
        });
        const int id = rows.record().indexOf("id");
        std::vector<int> out;
        while (rows.next()) out.push_back(rows.value(id).toInt());
        return out;
    }

    std::unique_ptr<velorix::testing::ErpFixture> erp;
    Conexao conexao;
};

TEST_F(ErpRowsTest, MarkersAreBoundByNameOnBothPaths) {
    // Names against their order; the second statement holds a text in character set NONE.
    EXPECT_EQ(ids("select id from t where d <= :ATE and d >= :de order by id"), std::vector<int>{2});
    EXPECT_EQ(ids("select id, n from t where d between :de and :ate order by id"), std::vector<int>{2});
    EXPECT_EQ(erp->openTransactionCount(), 0);

    ErpRows rows(conexao.database());
    rows.open("select n, u from t where id = ?", [](int, const QString&) { return 1; });
    ASSERT_TRUE(rows.fetchedWhole());
    ASSERT_TRUE(rows.next());
    EXPECT_EQ(rows.value(0).toString(), QString::fromUtf8("\u00e7\u00e3"));
    EXPECT_EQ(rows.value(1).toString(), "a");
    EXPECT_FALSE(rows.next());
}

TEST_F(ErpRowsTest, StoppingEarlyAndClosingEndTheTransaction) {
    ErpRows rows(conexao.database());
    rows.open("select id from t order by id");
    ASSERT_TRUE(rows.next());
    EXPECT_EQ(erp->openTransactionCount(), 1);
    rows.close();
    EXPECT_EQ(erp->openTransactionCount(), 0);
    {
        ErpRows other(conexao.database());
        other.open("select id from t");
        ASSERT_TRUE(other.next());
    }
    EXPECT_EQ(erp->openTransactionCount(), 0);
}

TEST_F(ErpRowsTest, ErrorsCarryTheServersTextAndTheDriversWholeReport) {
    for (const char* sql : {"select nada from t", "select n, nada from t"}) {
        ErpRows rows(conexao.database());
        try {
            rows.open(sql);
            ADD_FAILURE() << "a missing column must raise: " << sql;
        } catch (const DbError& e) {
            const QString what = QString::fromUtf8(e.what());
            EXPECT_TRUE(what.contains("Column unknown")) << e.what();
            // The whole report holds what() and may add the driver's words; one line of it has no break.
            EXPECT_TRUE(e.report().startsWith(what.left(10))) << e.report().toStdString();
            EXPECT_TRUE(e.report().contains("NADA")) << e.report().toStdString();
            EXPECT_FALSE(e.oneLine().contains('\n')) << e.oneLine().toStdString();
            EXPECT_TRUE(e.oneLine().contains("Column unknown")) << e.oneLine().toStdString();
        }
        EXPECT_EQ(erp->openTransactionCount(), 0) << sql;
    }

    // An error of our own reads the same every way.
    const DbError own("ERP database connection is not open:\nlinha 2");
    EXPECT_EQ(own.report(), "ERP database connection is not open:\nlinha 2");
    EXPECT_EQ(own.oneLine(), own.report());
}

}  // namespace
