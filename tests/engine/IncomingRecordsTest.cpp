/*
 * Tests the parsers that turn gateway answers into incoming rows of column and value pairs, for
 * SMS and MMS in a SOAP form and a WS form. SOAP answers are built here as records joined by
 * "/###/" with fields joined by "/@@@/", turned into Unicode hex, then passed through
 * DecodeSoapRecords before parsing. WS answers are passed as plain strings together with a corp
 * id. Each test checks which records become rows, which are dropped or reported as errors, and the
 * values of chosen columns.
 */
#include "IncomingRecords.h"
#include "QtPrinters.h"
#include "TextUtils.h"

#include <gtest/gtest.h>

namespace {

// Returns the value of the first column with that name; a missing column yields the marker
// "<absent>", so a lacking field fails visibly in comparisons.
QVariant field(const TIncomingRow& row, const char* name)
{
    for (const auto& [column, value] : row)
        if (column == QLatin1String(name))
            return value;
    return QVariant(QStringLiteral("<absent>"));
}

TEST(IncomingRecords, SoapSmsRecords)
{
    const QString sep = QStringLiteral("/@@@/");
    // Eight fields make a complete SMS record; sendDate comes only from an optional ninth field.
    const QStringList eight = {QStringLiteral("13800138000"), QStringLiteral("hi, there"),
                               QStringLiteral("x"),           QStringLiteral("01"),
                               QStringLiteral("sp"),          QStringLiteral("corp"),
                               QStringLiteral("cell"),        QStringLiteral("2026-03-07 10:00:00")};
    // Four records: the plain eight, eight plus a valid date, eight plus a text that is no date,
    // and only the first seven fields.
    const QString answer = TextToUnicodeHex(
        eight.join(sep) + QStringLiteral("/###/") +
        (eight + QStringList{QStringLiteral("2026-03-07 10:00:05")}).join(sep) + QStringLiteral("/###/") +
        (eight + QStringList{QStringLiteral("not a date")}).join(sep) + QStringLiteral("/###/") +
        eight.mid(0, 7).join(sep));
    const TParsedIncoming parsed = ParseSoapSms(DecodeSoapRecords(answer));
    ASSERT_EQ(parsed.rows.size(), 3); // the 7-field record is skipped
    EXPECT_EQ(field(parsed.rows[0], "sContent"), QVariant(QStringLiteral("hi, there")));
    EXPECT_EQ(field(parsed.rows[0], "ExtCode"), QVariant(QStringLiteral("01")));
    EXPECT_EQ(field(parsed.rows[0], "sendDate"), QVariant(QStringLiteral("<absent>")));
    EXPECT_EQ(field(parsed.rows[1], "sendDate"), QVariant(QStringLiteral("2026-03-07 10:00:05")));
    // A ninth field that does not parse as a date keeps the row but leaves sendDate out.
    EXPECT_EQ(field(parsed.rows[2], "sendDate"), QVariant(QStringLiteral("<absent>")));
}

TEST(IncomingRecords, SoapMmsContentIsHex)
{
    // The third field holds the MMS content as hex text, which the parser turns into bytes 0x0A
    // 0x0B.
    QStringList f = {QStringLiteral("13800138000"), QStringLiteral("a title"),
                     QStringLiteral("0A0B"),        QStringLiteral("2"),
                     QStringLiteral("x"),           QStringLiteral("01"),
                     QStringLiteral("sp"),          QStringLiteral("corp"),
                     QStringLiteral("cell"),        QStringLiteral("2026-03-07 10:00:00")};
    const TParsedIncoming parsed =
        ParseSoapMms(DecodeSoapRecords(TextToUnicodeHex(f.join(QStringLiteral("/@@@/")))));
    ASSERT_EQ(parsed.rows.size(), 1);
    EXPECT_EQ(field(parsed.rows[0], "sTitle"), QVariant(QStringLiteral("a title")));
    EXPECT_EQ(field(parsed.rows[0], "bContent"), QVariant(QByteArray("\x0A\x0B")));
}

TEST(IncomingRecords, WsSmsRecordsNeedFourFields)
{
    // Records are split on "||" and fields on '#'; the records with three and with five fields are
    // both dropped, and commas or spaces inside content stay as they are.
    const TParsedIncoming parsed =
        ParseWsSms(QStringLiteral("13800138000#a, b c#2026-03-07 10:00:00#01||x#y#z||1#2#3#4#5||"
                                  "13900139000#second#2026-03-07 10:00:01#02"),
                   QStringLiteral("corp01"));
    ASSERT_EQ(parsed.rows.size(), 2);
    EXPECT_EQ(field(parsed.rows[0], "sContent"), QVariant(QStringLiteral("a, b c")));
    // The second argument is copied into every row as CorpId.
    EXPECT_EQ(field(parsed.rows[0], "CorpId"), QVariant(QStringLiteral("corp01")));
    EXPECT_EQ(field(parsed.rows[1], "ExtCode"), QVariant(QStringLiteral("02")));
}

TEST(IncomingRecords, WsMmsTitlesMayHoldCommas)
{
    const QString s = QStringLiteral("$$$$$");
    // Fields are split on "$$$$$": phone, title, declared length, date, ext code and base64
    // content; the comma in this title must not split the record.
    const QString withComma = QStringLiteral("13800138000") + s + QStringLiteral("Hello, world") + s +
                              QStringLiteral("5") + s + QStringLiteral("2026-03-07") + s +
                              QStringLiteral("01") + s + QStringLiteral("AQIDBAU=");
    const QString plain = QStringLiteral("13900139000") + s + QStringLiteral("t") + s + QStringLiteral("8") +
                          s + QStringLiteral("2026-03-07") + s + QStringLiteral("02") + s +
                          QStringLiteral("AQIDBAU=");
    // Older gateways separate records with commas too.
    const TParsedIncoming parsed = ParseWsMms(
        withComma + QStringLiteral("|||") + plain + QLatin1Char(',') + plain, QStringLiteral("c"), 1000);
    ASSERT_EQ(parsed.rows.size(), 3);
    EXPECT_EQ(field(parsed.rows[0], "sTitle"), QVariant(QStringLiteral("Hello, world")));
    EXPECT_EQ(field(parsed.rows[0], "bContent"), QVariant(QByteArray("\x01\x02\x03\x04\x05")));
    // The declared length wins: decoded bytes are filled up with zeros.
    EXPECT_EQ(field(parsed.rows[1], "bContent"), QVariant(QByteArray("\x01\x02\x03\x04\x05\x00\x00\x00", 8)));

    // A length that is no number, or one no answer could carry, is an error, not a 2 GB allocation.
    for (const char* length : {"five", "-1", "2147483647"}) {
        // Puts each bad value in place of the length "5"; the whole input is that one record, so
        // it must give no row and exactly one error.
        const TParsedIncoming bad =
            ParseWsMms(QString(withComma).replace(QStringLiteral("$$$$$5$$$$$"), QStringLiteral("$$$$$") +
                                                                                     QLatin1String(length) +
                                                                                     QStringLiteral("$$$$$")),
                       QStringLiteral("c"), 1000);
        EXPECT_TRUE(bad.rows.isEmpty()) << length;
        EXPECT_EQ(bad.errors.size(), 1) << length;
    }
}

} // namespace
