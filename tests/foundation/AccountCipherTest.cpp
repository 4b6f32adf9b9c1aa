#include "AccountCipher.h"
#include "AnsiCodec.h"

#include "QtPrinters.h"

#include <gtest/gtest.h>

namespace {

// Expected cipher texts were computed with the openssl command-line tool, independently of our code:
//   printf 'pass1234' | openssl enc -des-ecb -K 75DFD4746976617A -nopad -provider legacy -provider default
// where 75DFD4746976617A is the key derived from "qetivazuno" (K[i mod 8] += byte i, 1-based).
struct CipherCase
{
    const char* name;
    QString plain;
    const char* codePage;
    const char* hex;
};

const CipherCase cipherCases[] = {
    {"empty gives one zero block", QString(), "UTF-8", "83A6031B9A7141CC"},
    {"eight bytes give one block", QStringLiteral("pass1234"), "UTF-8", "E4223EC952A83134"},
    {"nine bytes give two blocks", QStringLiteral("pass12345"), "UTF-8", "E4223EC952A831340EB3691EF997E671"},
    {"short text is zero padded", QStringLiteral("admin"), "UTF-8", "3550033E40ACB0EF"},
    {"chinese in UTF-8", QStringLiteral("中文"), "UTF-8", "941031CCAFC08FCE"},
    {"chinese in GBK", QStringLiteral("中文"), "GBK", "EBE115DCF360012E"},
};

void PrintTo(const CipherCase& c, std::ostream* os)
{
    *os << c.name;
}

class CipherTest : public ::testing::TestWithParam<CipherCase>
{
protected:
    void TearDown() override { SetAnsiCodePage(QStringLiteral("UTF-8")); }
};

TEST_P(CipherTest, EncryptsAndDecryptsAsOpensslDoes)
{
    const CipherCase& c = GetParam();
    SetAnsiCodePage(QString::fromLatin1(c.codePage));
    EXPECT_EQ(EncryptHexText(c.plain, QStringLiteral("qetivazuno")), QString::fromLatin1(c.hex));
    EXPECT_EQ(DecryptHexText(QString::fromLatin1(c.hex), QStringLiteral("qetivazuno")), c.plain);
    EXPECT_EQ(DecryptHexText(QString::fromLatin1(c.hex).toLower(), QStringLiteral("qetivazuno")), c.plain);
}

INSTANTIATE_TEST_SUITE_P(Vectors, CipherTest, ::testing::ValuesIn(cipherCases), [](const auto& info) {
    std::string n = info.param.name;
    for (char& ch : n)
        if (!isalnum(static_cast<unsigned char>(ch)))
            ch = '_';
    return n;
});

TEST(AccountCipher, KeyDerivationFoldsTheTenCharacters)
{
    EXPECT_EQ(DesKeyFromText(QStringLiteral("qetivazuno")).toHex().toUpper(), QByteArray("75DFD4746976617A"));
    // A short key only fills the slots it reaches; the result under it was also computed by openssl.
    EXPECT_EQ(DesKeyFromText(QStringLiteral("abc")).toHex().toUpper(), QByteArray("0061626300000000"));
    EXPECT_EQ(EncryptHexText(QStringLiteral("pass1234"), QStringLiteral("abc")),
              QStringLiteral("976EE47AAE117B76"));
}

TEST(AccountCipher, DecryptFailuresGiveEmptyText)
{
    const QString key = QStringLiteral("qetivazuno");
    EXPECT_EQ(DecryptHexText(QStringLiteral("not hex at all!!"), key), QString());
    EXPECT_EQ(DecryptHexText(QStringLiteral("E4223EC952A8313G"), key), QString());
    EXPECT_EQ(DecryptHexText(QString(), key), QString());
    // The wrong key deciphers to garbage, never to the password; what it gives stops at the first zero.
    EXPECT_NE(DecryptHexText(QStringLiteral("E4223EC952A83134"), QStringLiteral("wrongkey")),
              QStringLiteral("pass1234"));
    // Odd lengths: the last digit is a byte by itself, the partial block is zero padded; no crash.
    const QString odd = DecryptHexText(QStringLiteral("E4223EC952A831340"), key);
    EXPECT_TRUE(odd.startsWith(QStringLiteral("pass1234")));
    // Large input of binary-looking digits deciphers without trouble.
    EXPECT_NO_THROW(DecryptHexText(QString(100000, QLatin1Char('F')), key));
}

} // namespace
