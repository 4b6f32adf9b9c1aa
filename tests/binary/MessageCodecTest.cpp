/*
 * Checks the binary message codec end to end. It covers the bytes the DService1 proxy writes, and
 * how responses, exception messages and zlib-compressed bodies are read. It also runs round trips
 * of every variant type, maps Qt values, and checks scalar and day-number encoding and the
 * rejection of malformed input. Proxy tests run over a TLoopbackChannel whose lambda records the
 * request or supplies a fixed reply, so whole messages are compared with hand-built hex. Counts
 * and numbers in the hex are little-endian: 09000000 comes before the nine characters of
 * DService1.
 */
#include "BinaryTestSupport.h"
#include "TBinMessage.h"
#include "TDService1_Proxy.h"
#include "TRoError.h"
#include "TRoReader.h"
#include "TRoWriter.h"
#include "TZlib.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

const QUuid ClientId(0x01020304, 0x0506, 0x0708, 0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F, 0x10);
// The wire form stores the first three fields byte-reversed and the last eight bytes in order.
const char* const ClientIdWire = "04030201 0605 0807 090A0B0C0D0E0F10";

// 28-byte header: the magic text, a flags byte at offset 5 (01 when compressed), a message-type
// byte (00 normal, 01 exception), five zero bytes and the 16-byte client id.
QByteArray header(const char* flagsAndType)
{
    return QByteArray("RO107") + Hex(flagsAndType) + Hex("000000 0000") + Hex(ClientIdWire);
}

// Carries ClientId so the requests it writes open with the same bytes as header().
TBinMessage message()
{
    TBinMessage m;
    m.clientId = ClientId;
    return m;
}

TEST(MessageCodec, ExecProcRequestMatchesHandBuiltBytes)
{
    QByteArray sent;
    // Keeps the request for comparison and answers with an ExecProcResponse carrying sErr and the
    // return text.
    TLoopbackChannel channel([&](const QByteArray& request) {
        sent = request;
        return header("00 00") + Hex("09000000") + "DService1" + Hex("10000000") + "ExecProcResponse" +
               Hex("02000000") + Wide("OK") + Hex("02000000") + Wide("42");
    });
    const TBinMessage m = message();
    QString sErr;
    QString ret;
    const TRoVariant param = TRoVariant::makeArray({TRoVariant::makeText(QStringLiteral("c1")),
                                                    TRoVariant::makeText(QStringLiteral("p")),
                                                    TRoVariant::makeNull(), TRoVariant::makeByte(10)});
    CoDService1::Create(m, channel)->ExecProc(QStringLiteral("PP_UnReg"), param, 0, 1, sErr, ret);

    // After the service and method names come the in parameters in declared order: the procedure
    // name as a wide string, the variant array, iType as eight bytes and Port as four; text items
    // in the array are UTF-8 with a byte count.
    const QByteArray expected = header("00 00") + Hex("09000000") + "DService1" + Hex("08000000") +
                                "ExecProc" + Hex("08000000") + Wide("PP_UnReg") +
                                Hex("0C200000 00000000 03000000") + // variant array 0..3
                                Hex("08000000 02000000") + "c1" + Hex("08000000 01000000") + "p" +
                                Hex("01000000") + Hex("11000000 0A") + // Null, byte 10
                                Hex("0000000000000000") + Hex("01000000");
    EXPECT_EQ(sent, expected);
    EXPECT_EQ(sErr, QStringLiteral("OK"));
    EXPECT_EQ(ret, QStringLiteral("42"));
}

TEST(MessageCodec, GetProcResponseCarriesVariantRet)
{
    // Ret here is a variant holding three bytes, so GetProc's output must be read as a variant
    // rather than as text.
    TLoopbackChannel channel([&](const QByteArray&) {
        return header("00 00") + Hex("09000000") + "DService1" + Hex("0F000000") + "GetProcResponse" +
               Hex("02000000") + Wide("OK") + Hex("11200000 03000000 AABBCC");
    });
    const TBinMessage m = message();
    QString sErr;
    TRoVariant ret;
    CoDService1::Create(m, channel)
        ->GetProc(QStringLiteral("PP_GetSMS"), TRoVariant::makeArray({}), 0, 7, sErr, ret);
    EXPECT_EQ(sErr, QStringLiteral("OK"));
    EXPECT_EQ(ret, TRoVariant::makeBytes(Hex("AABBCC")));
    // GetProc's in parameters: name, the empty array 0..-1, iType, Port.
    EXPECT_TRUE(channel.lastRequest.endsWith(Hex("0C200000 00000000 FFFFFFFF") + Hex("0000000000000000") +
                                             Hex("07000000")));
}

TEST(MessageCodec, ExceptionMessageIsRaisedWithClassAndText)
{
    TLoopbackChannel channel([&](const QByteArray&) {
        // A type byte of 01 makes the reply an exception, a class name and a text each with a byte
        // count, which the proxy throws as TRoRemoteError instead of filling sErr and ret.
        return header("00 01") + Hex("0C000000") + "EROException" + Hex("0B000000") + "Access deny";
    });
    const TBinMessage m = message();
    QString sErr;
    QString ret;
    try {
        CoDService1::Create(m, channel)
            ->ExecProc(QStringLiteral("PP_CARD"), TRoVariant::makeArray({}), 0, 1, sErr, ret);
        FAIL() << "no exception";
    } catch (const TRoRemoteError& e) {
        EXPECT_EQ(e.className(), QStringLiteral("EROException"));
        EXPECT_EQ(e.message(), QStringLiteral("Access deny"));
    }
}

TEST(MessageCodec, CompressedBodiesAreReadAndWritten)
{
    TBinMessage m = message();
    // finish is called twice on one writer, first plain and then with compress set, so the same
    // body is checked both ways.
    TRoWriter w = m.start(QStringLiteral("DService1"), QStringLiteral("GetSqlResponse"));
    w.writeWideString(QString(5000, QLatin1Char('x')));
    const QByteArray plain = m.finish(w);
    EXPECT_EQ(plain[5], '\0');
    m.compress = true;
    const QByteArray packed = m.finish(w);
    EXPECT_EQ(packed[5], '\x01');
    // 5000 repeated characters must shrink below 200 bytes, while the header stays uncompressed
    // with only the flag byte changed.
    EXPECT_LT(packed.size(), 200);
    EXPECT_EQ(packed.left(TBinMessage::HeaderSize), header("01 00"));
    // read inflates the body and returns the message name, a reader on the body and the client id.
    TRoIncoming in = m.read(packed);
    EXPECT_EQ(in.messageName, QStringLiteral("GetSqlResponse"));
    EXPECT_EQ(in.body.readWideString(), QString(5000, QLatin1Char('x')));
    EXPECT_EQ(in.clientId, ClientId);
}

TEST(MessageCodec, EveryVariantTypeRoundTrips)
{
    const QDateTime when(QDate(2024, 2, 29), QTime(13, 45, 30, 250));
    const QList<TRoVariant> values = {
        TRoVariant(),
        TRoVariant::makeNull(),
        TRoVariant::makeError(),
        TRoVariant::makeInteger(TRoVariant::Int8, -100),
        TRoVariant::makeByte(255),
        TRoVariant::makeInteger(TRoVariant::Int16, -32768),
        TRoVariant::makeInteger(TRoVariant::Word, 65535),
        TRoVariant::makeInt32(std::numeric_limits<std::int32_t>::min()),
        TRoVariant::makeInteger(TRoVariant::UInt32, 4294967295LL),
        TRoVariant::makeInt64(std::numeric_limits<std::int64_t>::max()),
        TRoVariant::makeReal(TRoVariant::Single, 1.5),
        TRoVariant::makeDouble(-0.1),
        TRoVariant::makeDouble(std::nan("")),
        TRoVariant::makeCurrencyRaw(-123456789),
        TRoVariant::makeDateTime(when),
        TRoVariant::makeBoolean(true),
        TRoVariant::makeDecimalRaw(Hex("000102030405060708090A0B0C0D0E0F")),
        TRoVariant::makeGuid(ClientId),
        TRoVariant::makeText(QStringLiteral("Delphi 文本"), TRoVariant::DelphiString),
        TRoVariant::makeText(QStringLiteral("短信 ole"), TRoVariant::OleStr),
        TRoVariant::makeText(QString(), TRoVariant::UnicodeString),
        // U+FEFF opening a text is the text's own character.
        TRoVariant::makeText(QStringLiteral("\uFEFF\uFEFF短信"), TRoVariant::OleStr),
        TRoVariant::makeText(QStringLiteral("\uFEFFDelphi"), TRoVariant::DelphiString),
        TRoVariant::makeBytes(QByteArray("\0\1\2", 3)),
        TRoVariant::makeBytes({}),
        TRoVariant::makeArray({}),
        TRoVariant::makeArray({TRoVariant::makeInt32(1), TRoVariant::makeArray({TRoVariant::makeNull()})},
                              TRoVariant::VariantArray, 5),
        TRoVariant::makeArray({TRoVariant::makeInt32(7)}, TRoVariant::Int32),
    };
    // Each value is written then read back in order under both text modes; atEnd proves no type
    // writes bytes it does not read. The NaN entry passes only if TRoVariant equality treats two
    // NaN doubles as equal.
    for (const auto variantText : {TRoWriter::VariantText::Utf8, TRoWriter::VariantText::Utf16}) {
        TRoWriter w(variantText);
        for (const TRoVariant& v : values)
            w.writeVariant(v);
        TRoReader r(w.data());
        for (const TRoVariant& v : values)
            EXPECT_EQ(r.readVariant(), v);
        EXPECT_TRUE(r.atEnd());
    }
    // The 250 ms part survives the conversion back to QDateTime.
    EXPECT_EQ(TRoVariant::makeDateTime(when).toDateTime(), when);
}

TEST(MessageCodec, QtValuesMapToTheirWireTypes)
{
    const QDateTime when(QDate(2024, 5, 6), QTime(1, 2, 3));
    const struct
    {
        const char* what;
        QVariant value;
        TRoVariant expected;
    } cases[] = {
        {"invalid", QVariant(), TRoVariant::makeNull()},
        {"typed null", QVariant(QMetaType(QMetaType::Int)), TRoVariant::makeNull()},
        {"int", QVariant(-5), TRoVariant::makeInt32(-5)},
        {"qlonglong", QVariant(qlonglong(1) << 40), TRoVariant::makeInt64(qlonglong(1) << 40)},
        {"uchar", QVariant::fromValue<uchar>(200), TRoVariant::makeByte(200)},
        {"double", QVariant(0.5), TRoVariant::makeDouble(0.5)},
        {"bool", QVariant(true), TRoVariant::makeBoolean(true)},
        {"date-time", QVariant(when), TRoVariant::makeDateTime(when)},
        {"text", QVariant(QStringLiteral("文")), TRoVariant::makeText(QStringLiteral("文"))},
        {"bytes", QVariant(QByteArray("ab")), TRoVariant::makeBytes(QByteArray("ab"))},
        {"list", QVariant(QVariantList{1, QVariant()}),
         TRoVariant::makeArray({TRoVariant::makeInt32(1), TRoVariant::makeNull()})},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TRoVariant::fromQVariant(c.value), c.expected) << c.what;
        // Only valid, non-null values are mapped back, since both kinds of null become the same
        // Null.
        if (c.value.isValid() && !c.value.isNull()) {
            EXPECT_EQ(c.expected.toQVariant(), c.value) << c.what;
        }
    }
}

TEST(MessageCodec, ScalarsAndDayNumbers)
{
    TRoWriter w;
    w.writeInt64(-2);
    w.writeDouble(2.5);
    w.writeBoolean(true);
    w.writeUtf8String(QStringLiteral("é"));
    w.writeUtf8String(QStringLiteral("\uFEFFé"));
    w.writeBinary(Hex("FF"));
    w.writeBinary({}, false);
    // Scalars are little-endian and a boolean takes four bytes. A UTF-8 string has a byte count
    // and keeps a leading byte-order mark as data. Binary opens with a presence byte 01 and a
    // count; writeBinary with false writes a lone 00, which reads back as empty.
    EXPECT_EQ(w.data(), Hex("FEFFFFFFFFFFFFFF 0000000000000440 01000000 02000000C3A9 05000000EFBBBFC3A9 01 "
                            "01000000FF 00"));
    TRoReader r(w.data());
    EXPECT_EQ(r.readInt64(), -2);
    EXPECT_EQ(r.readDouble(), 2.5);
    EXPECT_TRUE(r.readBoolean());
    EXPECT_EQ(r.readUtf8String(), QStringLiteral("é"));
    EXPECT_EQ(r.readUtf8String(), QStringLiteral("\uFEFFé"));
    EXPECT_EQ(r.readBinary(), Hex("FF"));
    EXPECT_EQ(r.readBinary(), QByteArray());

    struct DayCase
    {
        double day;
        QDateTime when;
    };
    // Day numbers count days from 1899-12-30, with the fraction as the time of day. For negatives
    // the integer part picks the day and the fraction still adds time forward, so -1.25 is
    // 1899-12-29 06:00, and 2.75 is 1900-01-01 18:00.
    const DayCase days[] = {
        {0.0, QDateTime(QDate(1899, 12, 30), QTime(0, 0))},
        {2.75, QDateTime(QDate(1900, 1, 1), QTime(18, 0))},
        {-1.25, QDateTime(QDate(1899, 12, 29), QTime(6, 0))},
        {45000.5, QDateTime(QDate(2023, 3, 15), QTime(12, 0))},
    };
    for (const DayCase& c : days) {
        EXPECT_EQ(TRoVariant::fromDayNumber(c.day), c.when) << c.day;
        EXPECT_DOUBLE_EQ(TRoVariant::toDayNumber(c.when), c.day);
    }
    // NaN and a value far past any date give an invalid QDateTime.
    EXPECT_FALSE(TRoVariant::fromDayNumber(std::nan("")).isValid());
    EXPECT_FALSE(TRoVariant::fromDayNumber(1e300).isValid());
}

TEST(MessageCodec, VariantTextAcceptsUtf8AndUtf16)
{
    // The reader picks the encoding from the bytes, so UTF-8 and UTF-16LE inputs of the same text
    // decode alike.
    EXPECT_EQ(TRoReader::decodeVariantText(QStringLiteral("短信").toUtf8()), QStringLiteral("短信"));
    EXPECT_EQ(TRoReader::decodeVariantText(Wide("OK")), QStringLiteral("OK"));
    EXPECT_EQ(TRoReader::decodeVariantText(Hex("ED 77 E1 4F")),
              QStringLiteral("短信")); // UTF-16LE, not UTF-8
}

// A named reply that the proxy must reject.
struct BadCase
{
    const char* what;
    QByteArray bytes;
};

// Each reply must end in a TRoError with a message, neither accepted nor taken for a remote
// exception. The replies are truncated, claim impossible lengths or counts, nest too deep or
// inflate past the limit.
TEST(MessageCodec, MalformedMessagesFailQuicklyWithAnError)
{
    const QByteArray names = Hex("09000000") + "DService1" + Hex("0F000000") + "GetProcResponse";
    const QByteArray ok = Hex("02000000") + Wide("OK");
    QByteArray deep;
    // Each 12-byte unit is an array with low and high bound 0, so one item, which is the next
    // array; the reader must stop on depth rather than recurse a million times.
    for (int i = 0; i < 1000000; ++i)
        deep += Hex("0C200000 00000000 00000000");
    // 16 MiB of zeros in about 16 KiB, against a 1 MiB limit.
    const QByteArray bomb = TZlib::deflate(QByteArray(16 * 1024 * 1024, '\0'));
    const BadCase cases[] = {
        {"empty", {}},
        {"short header", QByteArray("RO107")},
        {"wrong magic", QByteArray("RO106") + QByteArray(23, '\0') + names},
        {"event message", header("00 02") + names},
        {"truncated names", header("00 00") + Hex("09000000") + "DSer"},
        {"2 GB name", header("00 00") + Hex("FFFFFF7F") + "DService1"},
        {"negative name", header("00 00") + Hex("FFFFFFFF")},
        {"2 GB wide string", header("00 00") + names + Hex("FFFFFF7F") + Wide("OK")},
        {"odd wide string", header("00 00") + names + Hex("02000000") + "O"},
        {"no Ret", header("00 00") + names + ok},
        {"unknown variant", header("00 00") + names + ok + Hex("99000000")},
        {"huge variant code", header("00 00") + names + ok + Hex("0000FFFF")},
        {"truncated int64 variant", header("00 00") + names + ok + Hex("14000000 0102")},
        {"2 GB byte array", header("00 00") + names + ok + Hex("11200000 FFFFFF7F 00")},
        {"negative array count", header("00 00") + names + ok + Hex("0C200000 05000000 00000000")},
        {"array of 2^32 elements", header("00 00") + names + ok + Hex("0C200000 00000080 FFFFFF7F")},
        {"nested a million deep", header("00 00") + names + ok + deep},
        {"corrupt zlib", header("01 00") + Hex("789C FFFFFFFF")},
        {"truncated zlib", header("01 00") + TZlib::deflate(names + ok).left(6)},
        {"zlib bomb", header("01 00") + bomb},
        {"exception without text", header("00 01") + Hex("05000000") + "Error"},
    };
    // A 1 MiB limit caps the lengths read and the inflated size, which the 16 MiB bomb exceeds.
    TBinMessage m = message();
    m.maxMessageSize = 1024 * 1024;
    for (const BadCase& c : cases) {
        // Captures the case by reference and returns its bytes for every request.
        TLoopbackChannel channel([&](const QByteArray&) { return c.bytes; });
        QString sErr;
        TRoVariant ret;
        try {
            CoDService1::Create(m, channel)
                ->GetProc(QStringLiteral("P"), TRoVariant::makeArray({}), 0, 1, sErr, ret);
            ADD_FAILURE() << c.what << ": accepted";
        } catch (const TRoRemoteError&) {
            ADD_FAILURE() << c.what << ": read as a remote exception";
        } catch (const TRoError& e) {
            EXPECT_FALSE(e.message().isEmpty()) << c.what;
        }
    }
}

// The second argument to inflate is the largest output allowed: the exact size passes, one byte
// less throws, and empty input under a limit of 0 gives an empty array.
TEST(MessageCodec, InflateStopsAtItsLimit)
{
    const QByteArray big(100000, 'a');
    const QByteArray packed = TZlib::deflate(big);
    EXPECT_EQ(TZlib::inflate(packed, big.size()), big);
    EXPECT_THROW(TZlib::inflate(packed, big.size() - 1), TRoError);
    EXPECT_EQ(TZlib::inflate(TZlib::deflate({}), 0), QByteArray());
}

} // namespace
