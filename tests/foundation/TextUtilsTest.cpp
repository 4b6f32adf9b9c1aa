/*
 * Exercises the text helpers through tables of input and expected result: phone and value checks,
 * SQL quoting, hex and Base64, digests, code-page conversion, stripping of characters XML cannot
 * carry, and the fixed time text. Most tests loop over an array of cases and attach the input to
 * each failure, so a failing row is named. SetAnsiCodePage changes a process-wide setting that
 * Md5Hex depends on, so the test that sets it restores UTF-8 before checking.
 */
#include "TextUtils.h"
#include "AnsiCodec.h"

#include "QtPrinters.h"

#include <gtest/gtest.h>

namespace {

// One row of a yes/no table: the input and whether the checked function should accept it.
struct BoolCase
{
    QString text;
    bool expected;
};

TEST(TextUtils, IsPhoneNumber)
{
    // After trimming spaces and tabs, exactly 11 digits starting with 1, or 9 to 12 digits
    // starting with 0, are accepted. A sign, separator, dot, inner space or any other first digit
    // fails.
    const BoolCase cases[] = {
        {QStringLiteral("13800138000"), true},    {QStringLiteral("  13800138000 \t"), true},
        {QStringLiteral("1380013800"), false},    // 10 digits starting with 1
        {QStringLiteral("138001380001"), false},  // 12 digits starting with 1
        {QStringLiteral("02112345678"), true},    // 11 digits starting with 0
        {QStringLiteral("021123456"), true},      // 9 digits starting with 0
        {QStringLiteral("021123456789"), true},   // 12 digits starting with 0
        {QStringLiteral("0211234567890"), false}, // 13 digits
        {QStringLiteral("02112345"), false},      // 8 digits
        {QStringLiteral("021-1234567"), false},   {QStringLiteral("1380013800.0"), false},
        {QStringLiteral("23800138000"), false},   {QStringLiteral("+8613800138000"), false},
        {QStringLiteral("1380013800 1"), false},  {QString(), false},
        {QStringLiteral("   "), false},
    };
    for (const BoolCase& c : cases)
        EXPECT_EQ(IsPhoneNumber(c.text), c.expected) << c.text.toStdString();
}

TEST(TextUtils, IsValidValueIntegers)
{
    // Leading spaces are allowed but trailing ones are not, as are a sign and a hex form with a $,
    // 0x or X prefix. A prefix or sign alone fails. The limits are those of a signed 64-bit value:
    // 9223372036854775807 passes and one more fails, and likewise at the negative end.
    const BoolCase cases[] = {
        {QStringLiteral("42"), true},
        {QStringLiteral(" 42"), true},
        {QStringLiteral("42 "), false},
        {QStringLiteral("   "), false},
        {QStringLiteral("-7"), true},
        {QStringLiteral("+7"), true},
        {QStringLiteral("$1F"), true},
        {QStringLiteral("0x1f"), true},
        {QStringLiteral("X1F"), true},
        {QStringLiteral("$"), false},
        {QStringLiteral("-"), false},
        {QStringLiteral("1.5"), false},
        {QStringLiteral("9223372036854775807"), true},
        {QStringLiteral("9223372036854775808"), false},
        {QStringLiteral("-9223372036854775808"), true},
        {QStringLiteral("-9223372036854775809"), false},
        {QStringLiteral("99999999999999999999999999"), false},
        {QStringLiteral("١٢"), false}, // Arabic-Indic digits are not decimal digits here
    };
    for (const BoolCase& c : cases)
        EXPECT_EQ(IsValidValue(c.text, VkInteger), c.expected) << c.text.toStdString();
}

TEST(TextUtils, IsValidValueOtherKinds)
{
    struct Case
    {
        QString text;
        int kind;
        bool expected;
    };
    // Dates must exist (February 30 fails). Date-times take a space or T between date and time.
    // Times allow an unpadded hour and no seconds, but not hour 24. Kinds 0 and 9 are refused
    // whatever the text.
    const Case cases[] = {
        {QStringLiteral("2026-03-07"), VkDate, true},
        {QStringLiteral("2026-02-30"), VkDate, false},
        {QStringLiteral("hello"), VkDate, false},
        {QStringLiteral("1.5"), VkFloat, true},
        {QStringLiteral("-2e10"), VkFloat, true},
        {QStringLiteral("1.5x"), VkFloat, false},
        {QStringLiteral("2026-03-07 09:05:03"), VkDateTime, true},
        {QStringLiteral("2026-03-07T09:05:03"), VkDateTime, true},
        {QStringLiteral("2026-03-07 25:05:03"), VkDateTime, false},
        {QStringLiteral("09:05:03"), VkTime, true},
        {QStringLiteral("9:05"), VkTime, true},
        {QStringLiteral("24:00:00"), VkTime, false},
        {QStringLiteral("42"), 9, false},
        {QStringLiteral("42"), 0, false},
        {QStringLiteral(" "), VkFloat, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsValidValue(c.text, c.kind), c.expected) << c.text.toStdString() << " kind " << c.kind;
}

TEST(TextUtils, QuoteSqlText)
{
    // Single quotes are removed, not doubled, so it's becomes 'its' and three quotes leave an
    // empty literal. Angle brackets become the full-width 《 and 》, and every case here is wrapped
    // in one pair of quotes.
    EXPECT_EQ(QuoteSqlText(QStringLiteral("it's")), QStringLiteral("'its'"));
    EXPECT_EQ(QuoteSqlText(QString()), QStringLiteral("''"));
    EXPECT_EQ(QuoteSqlText(QStringLiteral("a<b>'c")), QStringLiteral("'a《b》c'"));
    EXPECT_EQ(QuoteSqlText(QStringLiteral("'''")), QStringLiteral("''"));
}

TEST(TextUtils, Hex)
{
    // Each byte is written as two upper-case hex digits.
    EXPECT_EQ(ByteToHex(0x0A), QStringLiteral("0A"));
    EXPECT_EQ(ByteToHex(0xFF), QStringLiteral("FF"));
    EXPECT_EQ(BytesToHex(QByteArray("\x00\xAB\x10", 3)), QStringLiteral("00AB10"));
    EXPECT_EQ(BytesToHex({}), QString());

    struct Case
    {
        QString text;
        QByteArray bytes;
    };
    // Decoding works on pairs of characters. A trailing odd character is dropped, so 0A1 gives one
    // byte, and the two Chinese characters form one non-hex pair that gives a zero byte.
    const Case cases[] = {
        {QStringLiteral("0A1"), QByteArray("\x0A", 1)},
        {QStringLiteral("0AZZ0B"), QByteArray("\x0A\x00\x00", 3)},
        {QStringLiteral("ab01"), QByteArray("\xAB\x01", 2)},
        {QStringLiteral("中文"), QByteArray("\x00", 1)},
        {QString(), QByteArray()},
    };
    for (const Case& c : cases)
        EXPECT_EQ(HexToBytes(c.text), c.bytes) << c.text.toStdString();

    // Each UTF-16 code unit is written low byte first: 'A' is 0x0041, giving 4100, and 中 is
    // U+4E2D, giving 2d4e in lower case.
    EXPECT_EQ(TextToUnicodeHex(QStringLiteral("AB")), QStringLiteral("41004200"));
    EXPECT_EQ(TextToUnicodeHex(QStringLiteral("中")), QStringLiteral("2d4e"));
    EXPECT_EQ(TextToUnicodeHex(QString()), QString());
}

TEST(TextUtils, Digests)
{
    // Reference values from md5sum and sha1sum.
    EXPECT_EQ(Md5Hex(QStringLiteral("abc")), QStringLiteral("900150983CD24FB0D6963F7D28E17F72"));
    EXPECT_EQ(Md5Hex(QString()), QStringLiteral("D41D8CD98F00B204E9800998ECF8427E"));
    // Only the first length bytes are hashed: 3 bytes of abcdef is abc, so the digest matches the
    // next line.
    EXPECT_EQ(Sha1Hex(QByteArray("abcdef"), 3), QStringLiteral("A9993E364706816ABA3E25717850C26C9CD0D89D"));
    // A length past the end is cut to the array.
    EXPECT_EQ(Sha1Hex(QByteArray("abc"), 99), QStringLiteral("A9993E364706816ABA3E25717850C26C9CD0D89D"));
}

// Md5Hex encodes the text in the current ANSI code page before hashing, so the same string gives
// different digests under GBK and UTF-8.
TEST(TextUtils, Md5UsesTheAnsiCodePage)
{
    // "中文" in GBK is D6 D0 CE C4; printf '\xd6\xd0\xce\xc4' | md5sum
    SetAnsiCodePage(QStringLiteral("GBK"));
    const QString gbk = Md5Hex(QStringLiteral("中文"));
    // Reset before the checks, so later tests see UTF-8 again.
    SetAnsiCodePage(QStringLiteral("UTF-8"));
    EXPECT_EQ(gbk, QStringLiteral("BCCE109775E8E1972E9F5FCDA3E12895"));
    EXPECT_NE(Md5Hex(QStringLiteral("中文")), gbk);
}

TEST(TextUtils, Base64)
{
    const QByteArray five("\x01\x02\x03\x04\x05", 5);
    // Only the first count bytes are encoded: 5 bytes give AQIDBAU= with one pad, 3 bytes give
    // AQID.
    const QString text = BytesToBase64(five, 5);
    EXPECT_EQ(text, QStringLiteral("AQIDBAU="));
    EXPECT_EQ(BytesToBase64(five, 3), QStringLiteral("AQID"));
    EXPECT_EQ(BytesToBase64({}, 0), QString());
    EXPECT_EQ(Base64ToBytes(text, 5), five);
    // Decoding fills exactly the requested length. 8 asks for three bytes more than the text
    // holds, and they come back as zeros; 2 cuts the result; text that is not Base64 gives zeros
    // of that length.
    EXPECT_EQ(Base64ToBytes(text, 8), five + QByteArray(3, '\0'));
    EXPECT_EQ(Base64ToBytes(text, 2), QByteArray("\x01\x02", 2));
    EXPECT_EQ(Base64ToBytes(QStringLiteral("!!!"), 2), QByteArray(2, '\0'));
}

TEST(TextUtils, CodePageConversionNeverFails)
{
    EXPECT_EQ(FromCodePage(QByteArray("\xD6\xD0\xCE\xC4", 4), QStringLiteral("GBK")), QStringLiteral("中文"));
    EXPECT_EQ(ToCodePage(QStringLiteral("中文"), QStringLiteral("GBK")), QByteArray("\xD6\xD0\xCE\xC4"));
    // Characters GBK cannot hold become '?', invalid bytes U+FFFD; a truncated sequence too.
    EXPECT_EQ(ToCodePage(QStringLiteral("a😀b"), QStringLiteral("GBK")), QByteArray("a??b"));
    EXPECT_EQ(FromCodePage(QByteArray("a\xFF", 2), QStringLiteral("GBK")), QStringLiteral("a\uFFFD"));
    EXPECT_EQ(FromCodePage(QByteArray("a\xD6", 2), QStringLiteral("GBK")), QStringLiteral("a\uFFFD"));
    // An unknown name is reported by this check, while conversions themselves still return text.
    EXPECT_FALSE(IsKnownCodePage(QStringLiteral("NO-SUCH-CODEPAGE")));
}

// Decoding keeps every character: U+FEFF at the start is the text's own, not a byte-order mark to drop,
// in UTF-8 and in a code page that holds it alike.
TEST(TextUtils, DecodedTextKeepsAnInitialZeroWidthNoBreakSpace)
{
    // Each text goes through TextFromUtf8 and through a round trip in UTF-8 and GB18030. Every
    // leading U+FEFF must come back, however many there are and whatever follows.
    const struct
    {
        const char* what;
        QString text;
    } cases[] = {
        {"at the start", QStringLiteral("\uFEFF短信")},
        {"twice at the start", QStringLiteral("\uFEFF\uFEFFx")},
        {"alone", QStringLiteral("\uFEFF")},
        {"in the middle and at the end", QStringLiteral("a\uFEFFb\uFEFF")},
        {"before a surrogate pair and a direction mark", QStringLiteral("\uFEFF😀\u202E")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(TextFromUtf8(c.text.toUtf8()), c.text);
        for (const char* codePage : {"UTF-8", "GB18030"}) {
            SCOPED_TRACE(codePage);
            const QString name = QLatin1String(codePage);
            // A U+FEFF dropped by the decoder, or not written by the encoder, breaks this
            // equality.
            EXPECT_EQ(FromCodePage(ToCodePage(c.text, name), name), c.text);
        }
    }
    // Invalid bytes after the mark still become U+FFFD.
    EXPECT_EQ(TextFromUtf8(QByteArray("\xEF\xBB\xBF\xFFx")), QStringLiteral("\uFEFF\uFFFDx"));
}

TEST(TextUtils, StripUncarriableKeepsOnlyWhatXmlCarries)
{
    const QChar high(0xD83D);
    const QChar low(0xDE00);
    struct Case
    {
        const char* name;
        QString text;
        QString expected;
    };
    // Tab, LF and CR stay. NUL and the other C0 controls, U+FFFE, U+FFFF and any surrogate without
    // its partner are removed, while a complete pair is kept. In half pairs go, the high before a
    // and the low after it are not adjacent, and the final high has no partner, so only a remains.
    const Case cases[] = {
        {"plain text unchanged", QStringLiteral("验证码 1, 2 & <3>"), QStringLiteral("验证码 1, 2 & <3>")},
        {"tab and line ends stay", QStringLiteral("a\tb\nc\r\nd"), QStringLiteral("a\tb\nc\r\nd")},
        {"NUL and other controls go",
         QStringLiteral("A") + QChar(0) + QStringLiteral("B\x01\x08\x0B\x1F") + QStringLiteral("C"),
         QStringLiteral("ABC")},
        {"noncharacters go", QStringLiteral("x") + QChar(0xFFFE) + QChar(0xFFFF) + QStringLiteral("y"),
         QStringLiteral("xy")},
        {"a surrogate pair stays", QStringLiteral("a") + high + low, QStringLiteral("a") + high + low},
        {"half pairs go", QString(high) + QStringLiteral("a") + low + high, QStringLiteral("a")},
        {"nothing left", QString(QChar(0)), QString()},
    };
    for (const Case& c : cases)
        EXPECT_EQ(StripUncarriable(c.text), c.expected) << c.name;
}

TEST(TextUtils, WireTimeTextIsOneFixedForm)
{
    const QDateTime local(QDate(2026, 12, 31), QTime(8, 7, 6, 450));
    // The 450 ms are dropped and each field is zero-padded, giving yyyy-MM-dd HH:mm:ss.
    EXPECT_EQ(WireTimeText(local), QStringLiteral("2026-12-31 08:07:06"));
    // A moment given in another zone is written as the local time of the same moment.
    EXPECT_EQ(WireTimeText(local.toUTC()), QStringLiteral("2026-12-31 08:07:06"));
}

} // namespace
