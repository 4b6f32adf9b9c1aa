/*
 * Serializes scalars and variants by appending to one buffer, `data_`. `data()` or `take()` hands
 * the buffer out. `writeVariant` writes a 4-byte code and then a payload whose form depends on the
 * code, calling itself for each element of an array. Lengths are signed 32-bit and throw TRoError
 * when too large. The `variantText_` mode chosen at construction decides how OleStr and
 * UnicodeString text is encoded.
 */
#include "TRoWriter.h"

#include "AnsiCodec.h"
#include "TRoError.h"

#include <QtEndian>

#include <cstring>
#include <limits>

void TRoWriter::writeUInt8(std::uint8_t value)
{
    data_.append(static_cast<char>(value));
}

void TRoWriter::writeInt16(std::int16_t value)
{
    char b[2];
    qToLittleEndian(value, b);
    data_.append(b, 2);
}

void TRoWriter::writeInt32(std::int32_t value)
{
    char b[4];
    qToLittleEndian(value, b);
    data_.append(b, 4);
}

void TRoWriter::writeInt64(std::int64_t value)
{
    char b[8];
    qToLittleEndian(value, b);
    data_.append(b, 8);
}

void TRoWriter::writeDouble(double value)
{
    std::uint64_t bits;
    // The double's bits are copied unchanged, so NaN payloads and -0.0 survive.
    std::memcpy(&bits, &value, 8);
    writeInt64(static_cast<std::int64_t>(bits));
}

void TRoWriter::writeBoolean(bool value)
{
    writeInt32(value ? 1 : 0);
}

void TRoWriter::writeGuid(const QUuid& guid)
{
    // The first three GUID fields go little-endian and the last eight bytes as they are, which is
    // the Windows in-memory layout.
    writeInt32(static_cast<std::int32_t>(guid.data1));
    writeInt16(static_cast<std::int16_t>(guid.data2));
    writeInt16(static_cast<std::int16_t>(guid.data3));
    data_.append(reinterpret_cast<const char*>(guid.data4), 8);
}

void TRoWriter::writeLength(qsizetype length)
{
    // A length has to fit a signed 32-bit integer; a larger one throws before anything is
    // appended.
    if (length > std::numeric_limits<std::int32_t>::max())
        throw TRoError(QStringLiteral("value too large for the binary message"));
    writeInt32(static_cast<std::int32_t>(length));
}

void TRoWriter::writeAnsiString(const QByteArray& bytes)
{
    writeLength(bytes.size());
    data_.append(bytes);
}

void TRoWriter::writeUtf8String(const QString& text)
{
    writeAnsiString(text.toUtf8());
}

void TRoWriter::writeWideString(const QString& text)
{
    // Counts UTF-16 code units, each written as two bytes, so a surrogate pair counts 2.
    writeLength(text.size());
    for (QChar c : text) {
        char b[2];
        qToLittleEndian(c.unicode(), b);
        data_.append(b, 2);
    }
}

void TRoWriter::writeBinary(const QByteArray& bytes, bool assigned)
{
    // One flag byte comes first; an unassigned binary is that single 0 byte with no length.
    writeUInt8(assigned ? 1 : 0);
    if (!assigned)
        return;
    writeAnsiString(bytes);
}

void TRoWriter::writeVariant(const TRoVariant& value)
{
    const auto code = value.code();
    // The 16-bit code is widened and written as four bytes.
    writeInt32(code);
    switch (code) {
    case TRoVariant::Empty:
    case TRoVariant::Null:
    case TRoVariant::Error:
        return;
    case TRoVariant::Int8:
    case TRoVariant::Byte:
        // The casts keep only the low bits, so a Byte holding 300 is written as 44.
        writeUInt8(static_cast<std::uint8_t>(value.integerValue()));
        return;
    case TRoVariant::Int16:
    case TRoVariant::Word:
        writeInt16(static_cast<std::int16_t>(value.integerValue()));
        return;
    case TRoVariant::Int32:
    case TRoVariant::UInt32:
        writeInt32(static_cast<std::int32_t>(value.integerValue()));
        return;
    case TRoVariant::Boolean:
        writeBoolean(value.integerValue() != 0);
        return;
    case TRoVariant::Single: {
        const float f = static_cast<float>(value.realValue());
        std::uint32_t bits;
        std::memcpy(&bits, &f, 4);
        writeInt32(static_cast<std::int32_t>(bits));
        return;
    }
    case TRoVariant::Double:
    case TRoVariant::Date:
        writeDouble(value.realValue());
        return;
    case TRoVariant::Currency:
    case TRoVariant::Int64:
        writeInt64(value.integerValue());
        return;
    case TRoVariant::Decimal:
        // Pads or cuts the payload to exactly 16 bytes.
        data_.append(value.toBytes().leftJustified(16, '\0', true));
        return;
    case TRoVariant::Guid:
        writeGuid(value.toGuid());
        return;
    case TRoVariant::DelphiString:
        writeAnsiString(ToAnsi(value.toString()));
        return;
    case TRoVariant::OleStr:
    case TRoVariant::UnicodeString:
        if (variantText_ == VariantText::Utf8) {
            writeUtf8String(value.toString());
        } else {
            const QString text = value.toString();
            // In this mode the length counts bytes: "ab" writes 4, whereas `writeWideString`
            // writes 2 for the same text.
            writeLength(text.size() * 2);
            for (QChar c : text) {
                char b[2];
                qToLittleEndian(c.unicode(), b);
                data_.append(b, 2);
            }
        }
        return;
    case TRoVariant::ByteArray:
        writeAnsiString(value.toBytes());
        return;
    default:
        break;
    }
    // Codes with no case above that are not arrays, such as VariantCode alone, cannot be written
    // and throw.
    if (!value.isArray())
        throw TRoError(
            QStringLiteral("variant type 0x%1 cannot be written").arg(code, 4, 16, QLatin1Char('0')));
    const auto& items = value.items();
    // The upper bound is inclusive: 3 items from bound 0 give 2, and an empty array gives -1; it
    // is computed in 64 bits to catch overflow.
    const std::int64_t high = static_cast<std::int64_t>(value.lowBound()) + items.size() - 1;
    if (high > std::numeric_limits<std::int32_t>::max())
        throw TRoError(QStringLiteral("variant array too large for the binary message"));
    writeInt32(value.lowBound());
    writeInt32(static_cast<std::int32_t>(high));
    // Each element carries its own code, so arrays may mix types and nest.
    for (const TRoVariant& item : items)
        writeVariant(item);
}
