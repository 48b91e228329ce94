// The company row through the row reader: its fields trimmed, a field in character set NONE
// decoded as the old code page meant it, and a closed connection named as such.
#include "erp/Conexao.h"
#include "erp/Empresa.h"
#include "tests/support/ErpFixture.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace velorix;
using namespace velorix::erp;

TEST(LerEmpresa, AFieldInCharacterSetNoneReadsDecodedAndTrimmed) {
    auto erp = velorix::testing::ErpFixture::create(QStringLiteral("empresa"));
    erp->exec("ALTER TABLE empresa DROP fantasia");
    erp->exec("ALTER TABLE empresa ADD fantasia VARCHAR(60) CHARACTER SET NONE");
    // "Pão de Açúcar  " in Windows-1252
    erp->exec(
        "INSERT INTO empresa (codigo, cnpj, fantasia, razao) VALUES (1, '12.345.678/0001-90', "
        "CAST(x'50E36F2064652041E7FA6361722020' AS VARCHAR(60) CHARACTER SET NONE), _UTF8 'Mercadinho São Bento')");
    Conexao conexao;
    conexao.setParams(velorix::testing::bancoOf(*erp));
    QString err;
    ASSERT_TRUE(conexao.open(&err)) << err.toStdString();

    const std::optional<erp::Empresa> e = erp::LerEmpresa(conexao.database());
    ASSERT_TRUE(e.has_value());
    EXPECT_EQ(e->cnpj, "12.345.678/0001-90");
    EXPECT_EQ(e->fantasia, QString::fromUtf8("P\u00e3o de A\u00e7\u00facar"));
    EXPECT_EQ(e->razao, QString::fromUtf8("Mercadinho S\u00e3o Bento"));
    EXPECT_EQ(erp->openTransactionCount(), 0);

    conexao.close();
    try {
        erp::LerEmpresa(conexao.database());
        ADD_FAILURE() << "a closed connection must raise";
    } catch (const std::runtime_error& x) {
        EXPECT_STREQ(x.what(), "ERP database not connected");
    }
}
