// The string scrambler the ERP keeps the store's credentials in.
#include "base/Crypt.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace velorix;
using namespace velorix::base;

namespace {

QString codes(std::initializer_list<char16_t> units) {
    QString s;
    for (char16_t u : units) s += QChar(u);
    return s;
}

TEST(Crypt, KnownScrambledForms) {
    struct Known {
        QString plain, scrambled;
        bool comesBack;
    };
    const Known known[] = {
        {"A", "8085", true},
        {"AB", "80858A", true},
        {"senha@123", "80B750EF1E25290E1212", true},
        // 16-bit code units: U+20AC goes in as one unit (and cannot come back)
        {QString::fromUtf8("ção€"), "802C5D9D2C", false},
        // past the 48 characters of the key, the walk starts again
        {QString(50, 'x'),
         "80BC78A15C8E4B9742ED24D21DD60AC911C17DAC75AC6FB273A454FF49F45AEB3EE72DE737FB38E215C914C7063DE618D815C0",
         true},
    };
    for (const Known& k : known) {
        EXPECT_EQ(CryptText("C", k.plain), k.scrambled) << k.plain.toStdString();
        if (k.comesBack) {
            EXPECT_EQ(CryptText("D", k.scrambled), k.plain);
        }
    }
}

TEST(Crypt, RoundTripOfEveryCodeFrom1To254) {
    QString all;
    for (char16_t c = 1; c <= 254; ++c) {
        const QString one(QChar{c});
        const QString s = CryptText("C", one);
        ASSERT_EQ(CryptText("D", s), one) << int(c);
        // each character after every other one, through the chaining and the key walk
        all += QChar{c};
    }
    QString reversed = all;
    std::reverse(reversed.begin(), reversed.end());
    for (const QString& text : {all, reversed, all + all + reversed}) {
        const QString s = CryptText("C", text);
        EXPECT_EQ(s.size(), 2 + 2 * text.size());
        EXPECT_TRUE(s.startsWith("80"));
        EXPECT_EQ(CryptText("D", s), text);
        // lower-case digits read the same
        EXPECT_EQ(CryptText("D", s.toLower()), text);
    }
    // the scrambled form is upper-case hexadecimal, also for units above 255
    const QString wide = CryptText("C", codes({0x20AC, 0x4E2D, 0xFFFF, 'a'}));
    EXPECT_EQ(wide.size(), 10);
    for (QChar c : wide) EXPECT_TRUE(QStringLiteral("0123456789ABCDEF").contains(c)) << wide.toStdString();
}

TEST(Crypt, EmptyTextUnknownActionsAndMalformedInput) {
    for (const char* action : {"C", "D", "X", ""}) EXPECT_EQ(CryptText(action, ""), "") << action;
    for (const char* action : {"X", "c", "d", "CD", ""}) EXPECT_EQ(CryptText(action, "808A"), "") << action;
    // not hexadecimal, a sign or a blank inside a pair, or nothing after the offset
    for (const char* bad : {"80ZZ", "ZZ85", "80G5", "8085G18A", "80 5", "80-1", "800x", "80", "8"}) {
        EXPECT_THROW(CryptText("D", bad), std::exception) << bad;
    }
    // a lone digit after the offset is read alone; an odd one after a pair is past the end
    EXPECT_NO_THROW(CryptText("D", "80A"));
    EXPECT_EQ(CryptText("D", "8085G"), "A");
}

}  // namespace
