/*
 * Reads little-endian values from a byte array through the cursor pos_. Every read first checks
 * with need that enough bytes remain, and a failure throws a TRoError naming the offset.
 * Length-prefixed strings are checked against the remaining bytes before any copy. readVariant
 * decodes one type code and its payload, and recurses into variant arrays up to MaxArrayDepth.
 */
#include "TRoReader.h"

#include "AnsiCodec.h"
#include "TRoError.h"
#include "TextUtils.h"

#include <QStringDecoder>
#include <QtEndian>

#include <cstring>

void TRoReader::fail(const QString& what) const
{
    // The message reports the cursor position at the moment of failure.
    throw TRoError(QStringLiteral("binary message: %1 at offset %2").arg(what).arg(pos_));
}

void TRoReader::need(qsizetype count) const
{
    // A negative count is also treated as truncation, so a bad length can never read backwards.
    if (count < 0 || count > remaining())
        fail(QStringLiteral("truncated (%1 bytes needed, %2 left)").arg(count).arg(remaining()));
}

QByteArray TRoReader::readRaw(qsizetype count)
{
    need(count);
    QByteArray out = data_.mid(pos_, count);
    pos_ += count;
    return out;
}

std::uint8_t TRoReader::readUInt8()
{
    need(1);
    // The post-increment moves the cursor past the byte just read.
    return static_cast<std::uint8_t>(data_[pos_++]);
}

std::int16_t TRoReader::readInt16()
{
    need(2);
    const auto v = qFromLittleEndian<std::int16_t>(data_.constData() + pos_);
    pos_ += 2;
    return v;
}

std::int32_t TRoReader::readInt32()
{
    need(4);
    const auto v = qFromLittleEndian<std::int32_t>(data_.constData() + pos_);
    pos_ += 4;
    return v;
}

std::int64_t TRoReader::readInt64()
{
    need(8);
    const auto v = qFromLittleEndian<std::int64_t>(data_.constData() + pos_);
    pos_ += 8;
    return v;
}

double TRoReader::readDouble()
{
    // The double's bits are read as a little-endian 64-bit integer and copied unchanged.
    const auto bits = static_cast<std::uint64_t>(readInt64());
    double v;
    std::memcpy(&v, &bits, 8);
    return v;
}

bool TRoReader::readBoolean()
{
    // Booleans take 4 bytes, and any nonzero value is true.
    return readInt32() != 0;
}

QUuid TRoReader::readGuid()
{
    // All 16 bytes are checked first, so a short GUID fails before any part of it is consumed.
    need(16);
    const auto d1 = static_cast<uint>(readInt32());
    const auto d2 = static_cast<ushort>(readInt16());
    const auto d3 = static_cast<ushort>(readInt16());
    const QByteArray d4 = readRaw(8);
    const auto* b = reinterpret_cast<const uchar*>(d4.constData());
    return QUuid(d1, d2, d3, b[0], b[1], b[2], b[3], b[4], b[5], b[6], b[7]);
}

std::int32_t TRoReader::readLength(qsizetype unit)
{
    const std::int32_t length = readInt32();
    if (length < 0)
        fail(QStringLiteral("negative length %1").arg(length));
    // Comparing against remaining() / unit avoids multiplying the length: with 7 bytes left and a
    // unit of 2, at most 3 units pass.
    if (static_cast<qsizetype>(length) > remaining() / unit)
        fail(QStringLiteral("length %1 beyond the message").arg(length));
    return length;
}

QByteArray TRoReader::readAnsiString()
{
    return readRaw(readLength(1));
}

QString TRoReader::readUtf8String()
{
    return TextFromUtf8(readAnsiString());
}

QString TRoReader::readWideString()
{
    // readLength has already ensured that 2 * units bytes remain, so the units are taken straight
    // from data_ without another check.
    const std::int32_t units = readLength(2);
    QString text(units, Qt::Uninitialized);
    for (std::int32_t i = 0; i < units; ++i)
        text[i] = QChar(qFromLittleEndian<char16_t>(data_.constData() + pos_ + 2 * i));
    pos_ += 2 * static_cast<qsizetype>(units);
    return text;
}

QByteArray TRoReader::readBinary()
{
    // A zero flag byte means an empty result with no length after it; any other value is followed
    // by a length-prefixed array.
    if (readUInt8() == 0)
        return {};
    return readAnsiString();
}

QString TRoReader::decodeVariantText(const QByteArray& bytes)
{
    // Bytes without a NUL are tried as UTF-8 first; a NUL or a decoding error falls through to the
    // next step.
    if (!bytes.contains('\0')) {
        // An initial U+FEFF is the text's first character, not a mark to drop.
        QStringDecoder utf8(QStringDecoder::Utf8,
                            QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
        QString text = utf8.decode(bytes);
        if (!utf8.hasError())
            return text;
    }
    // An even byte count is then read as UTF-16 little-endian: the bytes h, 0, i, 0 give hi.
    if (bytes.size() % 2 == 0) {
        QString text(bytes.size() / 2, Qt::Uninitialized);
        for (qsizetype i = 0; i < text.size(); ++i)
            text[i] = QChar(qFromLittleEndian<char16_t>(bytes.constData() + 2 * i));
        return text;
    }
    // Odd-length bytes that hold a NUL or invalid UTF-8 go to TextFromUtf8.
    return TextFromUtf8(bytes);
}

TRoVariant TRoReader::readVariant()
{
    return readVariant(0);
}

TRoVariant TRoReader::readVariant(int depth)
{
    const std::int32_t raw = readInt32();
    // Type codes must fit in 16 bits, so the upper half of the 32-bit word must be zero.
    if (raw < 0 || raw > 0xFFFF)
        fail(QStringLiteral("unknown variant type 0x%1")
                 .arg(static_cast<std::uint32_t>(raw), 8, 16, QLatin1Char('0')));
    const auto code = static_cast<TRoVariant::Code>(raw);
    switch (code) {
    case TRoVariant::Empty:
        // Empty, Null and Error carry no payload.
        return {};
    case TRoVariant::Null:
        return TRoVariant::makeNull();
    case TRoVariant::Error:
        return TRoVariant::makeError();
    case TRoVariant::Int8:
        // Int8 reinterprets the byte as signed, so 0xFF becomes -1.
        return TRoVariant::makeInteger(code, static_cast<std::int8_t>(readUInt8()));
    case TRoVariant::Byte:
        return TRoVariant::makeInteger(code, readUInt8());
    case TRoVariant::Int16:
        return TRoVariant::makeInteger(code, readInt16());
    case TRoVariant::Word:
        return TRoVariant::makeInteger(code, static_cast<std::uint16_t>(readInt16()));
    case TRoVariant::Int32:
        return TRoVariant::makeInteger(code, readInt32());
    case TRoVariant::UInt32:
        return TRoVariant::makeInteger(code, static_cast<std::uint32_t>(readInt32()));
    case TRoVariant::Boolean:
        return TRoVariant::makeBoolean(readInt32() != 0);
    case TRoVariant::Single: {
        const auto bits = static_cast<std::uint32_t>(readInt32());
        float f;
        std::memcpy(&f, &bits, 4);
        return TRoVariant::makeReal(code, f);
    }
    case TRoVariant::Double:
    case TRoVariant::Date:
        // Date is carried as a double, like Double, and keeps its own code.
        return TRoVariant::makeReal(code, readDouble());
    case TRoVariant::Currency:
    case TRoVariant::Int64:
        // Currency is read in its 64-bit integer form, like Int64.
        return TRoVariant::makeInteger(code, readInt64());
    case TRoVariant::Decimal:
        // Decimal is kept as its 16 raw bytes.
        return TRoVariant::makeDecimalRaw(readRaw(16));
    case TRoVariant::Guid:
        return TRoVariant::makeGuid(readGuid());
    case TRoVariant::DelphiString:
        // DelphiString is decoded as ANSI, while OleStr and UnicodeString go through
        // decodeVariantText.
        return TRoVariant::makeText(FromAnsi(readAnsiString()), code);
    case TRoVariant::OleStr:
    case TRoVariant::UnicodeString:
        return TRoVariant::makeText(decodeVariantText(readAnsiString()), code);
    case TRoVariant::ByteArray:
        return TRoVariant::makeBytes(readAnsiString());
    default:
        break;
    }
    // Any other code must carry ArrayFlag; the element type stays in the code.
    if ((code & TRoVariant::ArrayFlag) == 0)
        fail(QStringLiteral("unknown variant type 0x%1")
                 .arg(static_cast<uint>(code), 4, 16, QLatin1Char('0')));
    // Depth counts the enclosing arrays, which keeps the recursion bounded.
    if (depth >= MaxArrayDepth)
        fail(QStringLiteral("variant arrays nested deeper than %1").arg(MaxArrayDepth));
    const std::int32_t low = readInt32();
    const std::int32_t high = readInt32();
    // The bounds are inclusive and computed in 64 bits, so low 0 and high -1 give an empty array
    // and extreme bounds cannot overflow.
    const std::int64_t count = static_cast<std::int64_t>(high) - low + 1;
    // Every element takes at least its 4-byte type code.
    if (count < 0 || count > remaining() / 4)
        fail(QStringLiteral("variant array bounds %1..%2 beyond the message").arg(low).arg(high));
    QList<TRoVariant> items;
    // The count is already capped by the remaining bytes, so the reservation is bounded: 40 bytes
    // left allow at most 10 elements.
    items.reserve(count);
    for (std::int64_t i = 0; i < count; ++i)
        items.append(readVariant(depth + 1));
    // The array keeps its code and lower bound, so a lower bound other than 0 is preserved.
    return TRoVariant::makeArray(items, code, low);
}
