// app.ini as a value: what a load reads, and what a save writes back.
#include "base/AppIni.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace velorix;
using namespace velorix::base;

namespace {

// A file as the program writes it, with what a technician added by hand: a comment, a key of
// another tool, another section, a value in the old code page (0xE9, "é") and a hand-set key.
const QByteArray kWritten =
    "; loja 12\r\n"
    "[config]\r\n"
    "ligado=S\r\ntempo=20\r\nemail=jos\xE9@loja.com\r\napi=https://p/app1.php\r\napi2=https://p/app2.php\r\n"
    "novoenvio=https://p/envio\r\ninciarwindows=0\r\nSincVendas=1\r\nSincNFe=0\r\nnotificacao=1\r\n"
    "VendasAPP=1\r\nPagareReceber=0\r\nEstoque_UND=0\r\nEstoque_GERAL=1\r\nQualidade=0\r\nCatalogo=1\r\n"
    "catalogo_servidor=10.0.0.5:3307\r\n"
    "outra_ferramenta=manter\r\n"
    "\r\n"
    "[outra]\r\nchave=valor\r\n";

TEST(AppIni, ReadsEveryKeyAndSavesAnUnchangedFileByteForByte) {
    const AppIni a = AppIni::parse(kWritten);
    EXPECT_EQ(a.ligado, "S");
    EXPECT_EQ(a.tempo, "20");
    EXPECT_EQ(a.email, QString::fromUtf8("jos\u00e9@loja.com"));
    EXPECT_EQ(a.api, "https://p/app1.php");
    EXPECT_EQ(a.api2, "https://p/app2.php");
    EXPECT_EQ(a.novoenvio, "https://p/envio");
    EXPECT_EQ(a.catalogo_servidor, "10.0.0.5:3307");
    const bool ticks[] = {a.inciarwindows, a.SincVendas,    a.SincNFe,   a.notificacao, a.VendasAPP,
                          a.PagareReceber, a.Estoque_UND,   a.Estoque_GERAL, a.Qualidade, a.Catalogo};
    const bool expected[] = {false, true, false, true, true, false, false, true, false, true};
    for (size_t i = 0; i < std::size(ticks); ++i) EXPECT_EQ(ticks[i], expected[i]) << i;
    EXPECT_TRUE(a.proxy.isEmpty());
    EXPECT_TRUE(a.certificado_ca.isEmpty());
    EXPECT_FALSE(a.exigir_tls_loja);

    EXPECT_EQ(a.serialize(), kWritten);
}

TEST(AppIni, SaveWritesTheWindowsKeysInTheirOrderAndTheOthersOnlyWhenChanged) {
    // Keys in another case, a hexadecimal tick, LF line ends, most keys missing.
    AppIni a = AppIni::parse("[Config]\nvendasapp=0x10\nEMAIL=a@b.c\nproxy= http://x:1 \nextra=1\n");
    EXPECT_TRUE(a.VendasAPP);
    EXPECT_EQ(a.proxy, "http://x:1");
    a.ligado = "N";
    EXPECT_EQ(a.serialize(),
              "[Config]\r\nVendasAPP=1\r\nemail=a@b.c\r\nproxy= http://x:1 \r\nextra=1\r\n"
              "ligado=N\r\ntempo=\r\napi=\r\napi2=\r\nnovoenvio=\r\ninciarwindows=0\r\nSincVendas=0\r\n"
              "SincNFe=0\r\nnotificacao=0\r\nPagareReceber=0\r\nEstoque_UND=0\r\nEstoque_GERAL=0\r\n"
              "Qualidade=0\r\nCatalogo=0\r\n");

    // A hand-set key the program changes is written (in place, or appended when it was missing).
    a.proxy = "http://y:2";
    a.som_pedido = "toque.wav";
    a.exigir_tls_loja = true;
    const AppIni back = AppIni::parse(a.serialize());
    EXPECT_EQ(back.proxy, "http://y:2");
    EXPECT_EQ(back.som_pedido, "toque.wav");
    EXPECT_TRUE(back.exigir_tls_loja);
    EXPECT_EQ(back.email, "a@b.c");
    EXPECT_TRUE(a.serialize().contains("[Config]\r\nVendasAPP=1\r\nemail=a@b.c\r\nproxy=http://y:2\r\nextra=1\r\n"));
}

TEST(AppIni, BooleansAreAnyNonZeroIntegerDecimalOrHexadecimal) {
    const struct {
        QByteArray value;
        bool ticked;
    } cases[] = {{"1", true},     {"2", true},      {"-1", true},  {"0x1F", true}, {"0X10", true},
                 {"0", false},    {"0x0", false},   {"", false},   {"0x", false},  {"yes", false},
                 {"1.5", false},  {"S", false},     {" 1 ", true}, {"99999999999", false}};
    for (const auto& c : cases) {
        const AppIni a = AppIni::parse("[config]\nQualidade=" + c.value + "\nexigir_tls_loja=" + c.value + "\n");
        EXPECT_EQ(a.Qualidade, c.ticked) << c.value.constData();
        EXPECT_EQ(a.exigir_tls_loja, c.ticked) << c.value.constData();
    }
}

TEST(AppIni, MissingFileGivesDefaultsAndAnUnreadableOneIsNeverReplaced) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = QDir(dir.path()).filePath("app.ini");

    AppIni none = AppIni::load(path);
    EXPECT_TRUE(none.readError().isEmpty());
    EXPECT_TRUE(none.ligado.isEmpty() && none.api.isEmpty() && !none.Catalogo);
    none.ligado = "S";
    none.Catalogo = true;
    none.save();
    const AppIni saved = AppIni::load(path);
    EXPECT_EQ(saved.ligado, "S");
    EXPECT_TRUE(saved.Catalogo);

    // A directory where the file should be: the defaults, the reason, and no save over it.
    const QString blocked = QDir(dir.path()).filePath("blocked.ini");
    ASSERT_TRUE(QDir().mkdir(blocked));
    AppIni b = AppIni::load(blocked);
    EXPECT_TRUE(b.readError().contains(blocked)) << b.readError().toStdString();
    b.ligado = "S";
    EXPECT_THROW(b.save(), std::runtime_error);
    EXPECT_TRUE(QFileInfo(blocked).isDir());
}

}  // namespace
