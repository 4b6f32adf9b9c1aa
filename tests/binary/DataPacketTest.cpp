/*
 * Tests the data-packet reader and writer and TClientDataSet on top of them. A hand-built packet
 * checks field metadata, NULL flags and the skipping of change-log rows. The writer is
 * round-tripped through a data set for every field kind, with a second row of all NULLs. Damaged
 * packets must make the reader throw TRoError. Each damaged packet is a small patch of the
 * hand-built one, a cut-short copy, or a separate packet.
 */
#include "BinaryTestSupport.h"
#include "TClientDataSet.h"
#include "TDataPacketReader.h"
#include "TDataPacketWriter.h"
#include "TRoError.h"

#include <gtest/gtest.h>

namespace {

// Four fields (ID int32, Phone ANSI string of width 20, sendDate date-time, bContent binary blob) and three
// rows: a plain row, an inserted row with two NULLs, and a change-log row that readers skip.
QByteArray handBuiltPacket()
{
    // Hex pieces and raw ASCII names are concatenated in order, so the offsets patched in
    // CorruptPacketsFailWithAnError depend on this exact layout. Inserting or resizing any piece
    // moves them.
    return Hex("9619E0BD 0100 0000 18000000 0400 03000000 03000000 7400") + Hex("02") + "ID" +
           Hex("04000100 0000 0000") + Hex("05") + "Phone" + Hex("01004900 0000 0100") + Hex("05") + "WIDTH" +
           Hex("02000200 1400") + Hex("08") + "sendDate" + Hex("08000800 0000 0000") + Hex("08") +
           "bContent" + Hex("04004B00 0000 0100") + Hex("07") + "SUBTYPE" + Hex("01004900 06") + "Binary" +
           Hex("0000") +
           // row 1: status 0, nothing NULL
           Hex("00 00 01000000 0B") + "13800138000" + Hex("004406baef07cd42") + Hex("00000000") +
           // row 2: inserted, Phone and sendDate NULL
           Hex("04 14 02000000 03000000 AABBCC") +
           // row 3: original of a change, all NULL
           Hex("01 55");
}

TEST(DataPacket, ReadsHandBuiltPacket)
{
    const TPacketData data = TDataPacketReader::read(handBuiltPacket());
    ASSERT_EQ(data.fields.size(), 4);
    EXPECT_EQ(data.fields[1].name, QStringLiteral("Phone"));
    EXPECT_EQ(data.fields[1].width, 20);
    EXPECT_EQ(data.fields[3].subType, QStringLiteral("Binary"));
    // Three rows are encoded but only two are read, because the change-log row is skipped.
    ASSERT_EQ(data.rows.size(), 2);
    EXPECT_EQ(data.rows[0][0], QVariant(1));
    EXPECT_EQ(data.rows[0][1], QVariant(QStringLiteral("13800138000")));
    EXPECT_EQ(data.rows[0][2].toDateTime(), QDateTime(QDate(2024, 1, 2), QTime(3, 4, 5)));
    // A present but empty blob reads as an empty QByteArray, not as NULL; NULL values read as an
    // invalid QVariant.
    EXPECT_EQ(data.rows[0][3], QVariant(QByteArray()));
    EXPECT_EQ(data.rows[1][0], QVariant(2));
    EXPECT_FALSE(data.rows[1][1].isValid());
    EXPECT_FALSE(data.rows[1][2].isValid());
    EXPECT_EQ(data.rows[1][3], QVariant(Hex("AABBCC")));
}

TEST(DataPacket, ClientDataSetReadsByNameWithoutCase)
{
    TClientDataSet ds;
    EXPECT_FALSE(ds.active());
    // Loading opens the set positioned on its first row.
    ds.loadFromPacket(handBuiltPacket());
    ASSERT_TRUE(ds.active());
    EXPECT_EQ(ds.recordCount(), 2);
    EXPECT_EQ(ds.fieldByName(QStringLiteral("PHONE")), QVariant(QStringLiteral("13800138000")));
    EXPECT_EQ(ds.fieldByName(QStringLiteral("id")), QVariant(1));
    EXPECT_FALSE(ds.fieldByName(QStringLiteral("Missing")).isValid());
    ds.next();
    EXPECT_EQ(ds.fieldByName(QStringLiteral("Id")), QVariant(2));
    ds.next();
    // After moving past the second and last row, eof is true and every lookup gives an invalid
    // value.
    EXPECT_TRUE(ds.eof());
    EXPECT_FALSE(ds.fieldByName(QStringLiteral("ID")).isValid());

    // A failed load throws and also closes the set that was active before.
    EXPECT_THROW(ds.loadFromPacket(QByteArray("junk")), TRoError);
    EXPECT_FALSE(ds.active());
}

TEST(DataPacket, WriterRoundTripsEveryKind)
{
    using K = TDataPacketWriter::Kind;
    struct Column
    {
        const char* name;
        K kind;
        int width;
        QVariant value;
    };
    const QDateTime when(QDate(2023, 12, 31), QTime(23, 59, 58, 125));
    const Column columns[] = {
        {"i16", K::Int16, 0, QVariant(-12)},
        {"i32", K::Int32, 0, QVariant(2000000000)},
        {"i64", K::Int64, 0, QVariant(qlonglong(-9000000000000LL))},
        {"flag", K::Boolean, 0, QVariant(true)},
        {"real", K::Double, 0, QVariant(3.25)},
        {"Balance", K::Money, 0, QVariant(12.5)},
        {"day", K::Date, 0, QVariant(QDate(2024, 2, 29))},
        {"clock", K::Time, 0, QVariant(QTime(8, 9, 10, 11))},
        {"sendDate", K::DateTime, 0, QVariant(when)},
        {"sContent", K::String, 70, QVariant(QStringLiteral("验证码 1234"))},
        {"long", K::String, 1000, QVariant(QString(600, QLatin1Char('z')))},
        {"wide", K::WideString, 200, QVariant(QStringLiteral("宽字符"))},
        {"bContent", K::Blob, 0, QVariant(QByteArray("\0\xff", 2))},
        {"memo", K::Memo, 0, QVariant(QStringLiteral("备注"))},
        {"wmemo", K::WideMemo, 0, QVariant(QStringLiteral("宽备注"))},
    };
    TDataPacketWriter w;
    QVariantList row;
    QVariantList nulls;
    for (const Column& c : columns) {
        w.addField(QLatin1String(c.name), c.kind, c.width);
        row.append(c.value);
        nulls.append(QVariant());
    }
    w.addRow(row);
    w.addRow(nulls);
    TClientDataSet ds;
    ds.loadFromPacket(w.toBytes());
    ASSERT_EQ(ds.recordCount(), 2);
    for (const Column& c : columns) {
        const QVariant v = ds.fieldByName(QLatin1String(c.name));
        // DateTime is compared through toDateTime and the integer kinds through toLongLong,
        // because the read variant's type may differ from the written one. Every other kind must
        // compare equal as written.
        if (c.kind == K::DateTime)
            EXPECT_EQ(v.toDateTime(), when);
        else if (c.kind == K::Int16 || c.kind == K::Int32 || c.kind == K::Int64)
            EXPECT_EQ(v.toLongLong(), c.value.toLongLong()) << c.name;
        else
            EXPECT_EQ(v, c.value) << c.name;
        // Row 1 is the all-NULL row, so each field must read as an invalid QVariant there.
        EXPECT_FALSE(ds.value(1, QLatin1String(c.name)).isValid()) << c.name;
    }
    // Counting i16 as index 0, index 5 is Balance, whose Money kind shows as its subtype. Index 9
    // is sContent, which keeps its width of 70.
    EXPECT_EQ(ds.fields()[5].subType, QStringLiteral("Money"));
    EXPECT_EQ(ds.fields()[9].width, 70);
}

TEST(DataPacket, FixedSizeTextParameters)
{
    // SUBTYPE written as a fixed 5-byte text rather than a varying one.
    const QByteArray packet = Hex("9619E0BD 0100 0000 18000000 0100 01000000 03000000 3800") + Hex("04") +
                              "memo" + Hex("04004B00 0000 0100") + Hex("07") + "SUBTYPE" + Hex("05000900") +
                              "Text" + Hex("00") + Hex("0000") + Hex("00 00 02000000") + "hi";
    // The reader must accept the fixed-size form of the parameter and still find the row's text.
    const TPacketData data = TDataPacketReader::read(packet);
    ASSERT_EQ(data.fields.size(), 1);
    EXPECT_EQ(data.fields[0].subType, QStringLiteral("Text"));
    ASSERT_EQ(data.rows.size(), 1);
    EXPECT_EQ(data.rows[0][0], QVariant(QStringLiteral("hi")));
}

// A packet with a field but no rows opens as an active, empty set that is already at eof.
TEST(DataPacket, EmptyRowSetIsOpenAndEmpty)
{
    TDataPacketWriter w;
    w.addField(QStringLiteral("Flag"), TDataPacketWriter::Kind::Int32);
    TClientDataSet ds;
    ds.loadFromPacket(w.toBytes());
    EXPECT_TRUE(ds.active());
    EXPECT_TRUE(ds.isEmpty());
    EXPECT_TRUE(ds.eof());
}

TEST(DataPacket, CorruptPacketsFailWithAnError)
{
    const QByteArray good = handBuiltPacket();
    // Overwrites as many bytes as the hex gives, at that offset, and keeps the packet's size, so
    // each case damages exactly one spot of the good packet.
    auto patched = [&](int offset, const char* hex) {
        QByteArray b = good;
        const QByteArray bytes = Hex(hex);
        b.replace(offset, bytes.size(), bytes);
        return b;
    };
    struct Case
    {
        const char* what;
        QByteArray bytes;
    };
    // Besides the one-spot patches there are cut-short copies and one separate packet. That packet
    // is a one-field header followed by 2 * 16 * 1024 * 1024 + 2 = 33554434 filler bytes.
    const Case cases[] = {
        {"empty", {}},
        {"wrong magic", patched(0, "9619E0BE")},
        {"header size past the end", patched(8, "FFFFFF7F")},
        {"negative row count", patched(14, "FFFFFFFF")},
        {"2 GB row count", patched(14, "FFFFFF7F")},
        {"65535 fields", patched(12, "FFFF")},
        {"row offset inside the header", patched(22, "1000")},
        {"row offset past the end", patched(22, "FFFF")},
        {"integer of size 3", patched(27, "03000100")},
        {"varying prefix of size 3", patched(41, "03004900")},
        {"string longer than the packet", patched(116 + 2 + 4, "FF")},
        {"truncated rows", good.left(good.size() - 5)},
        {"truncated metadata", good.left(60)},
        {"more values than allowed", Hex("9619E0BD 0100 0000 18000000 0100 01000001 03000000 2400") +
                                         Hex("01") + "x" + Hex("04000100 0000 0000") + Hex("0000") +
                                         QByteArray(2 * 16 * 1024 * 1024 + 2, '\x01')},
    };
    // The case label is streamed into each expectation, so a failure names its case.
    for (const Case& c : cases)
        EXPECT_THROW(TDataPacketReader::read(c.bytes), TRoError) << c.what;
}

} // namespace
