/*
 * Decodes a data packet into field descriptors and rows. read checks a 24-byte header, reads each
 * field's name, type word, attributes and optional parameters, and skips the dataset's own
 * parameters. It then reads rows made of a status byte, two null bits per field and the values of
 * the fields not flagged. readValue picks the layout from the field: arrays recurse on their
 * elements, varying fields carry a length prefix, and fixed fields have a size set by the type
 * word. Field, row and array counts are checked against the bytes remaining before anything is
 * reserved, and its own checks throw TRoError with the reader's offset.
 */
#include "TDataPacketReader.h"

#include "AnsiCodec.h"
#include "TRoError.h"
#include "TRoReader.h"
#include "TRoVariant.h"

#include <QDate>
#include <QDateTime>
#include <QTime>
#include <QtEndian>

#include <algorithm>

namespace {

constexpr int HeaderSize = 24;
constexpr std::uint8_t SkippedRowStatus = 0x01 | 0x02 | 0x20;
// Day number of 1899-12-30 on the packet's scale, where 0001-01-01 is day 1.
constexpr double DelphiDayOffset = 693594.0;

[[noreturn]] void fail(const TRoReader& r, const QString& what)
{
    throw TRoError(QStringLiteral("data packet: %1 at offset %2").arg(what).arg(r.offset()));
}

std::uint16_t readUInt16(TRoReader& r)
{
    return static_cast<std::uint16_t>(r.readInt16());
}

QString readName(TRoReader& r)
{
    return FromAnsi(r.readRaw(r.readUInt8()));
}

std::uint64_t readUnsigned(TRoReader& r, int size)
{
    const QByteArray b = r.readRaw(size);
    std::uint64_t v = 0;
    // The bytes are little-endian: 0x34 0x12 gives 0x1234.
    for (int i = size - 1; i >= 0; --i)
        v = (v << 8) | static_cast<unsigned char>(b[i]);
    return v;
}

qsizetype readPrefix(TRoReader& r, int size)
{
    // For varying fields the field size is the width of the length prefix, not of the value; a
    // 2-byte prefix of 0x10 0x00 announces 16 bytes, which is refused if fewer remain.
    if (size != 1 && size != 2 && size != 4)
        fail(r, QStringLiteral("length prefix of %1 bytes").arg(size));
    const std::uint64_t length = readUnsigned(r, size);
    if (length > static_cast<std::uint64_t>(r.remaining()))
        fail(r, QStringLiteral("value of %1 bytes beyond the packet").arg(length));
    return static_cast<qsizetype>(length);
}

QString utf16(const QByteArray& bytes)
{
    // The length is half the byte count, so an odd last byte is dropped; each pair is read
    // little-endian.
    QString text(bytes.size() / 2, Qt::Uninitialized);
    for (qsizetype i = 0; i < text.size(); ++i)
        text[i] = QChar(qFromLittleEndian<char16_t>(bytes.constData() + 2 * i));
    return text;
}

QVariant readFixed(TRoReader& r, const TPacketField& f)
{
    const int size = f.size();
    if (size < 1 || size > 64)
        fail(r, QStringLiteral("field \"%1\" of size %2").arg(f.name).arg(size));
    switch (f.baseType()) {
    case TPacketField::Integer:
    case TPacketField::Unsigned: {
        if (size != 1 && size != 2 && size != 4 && size != 8)
            fail(r, QStringLiteral("integer field \"%1\" of size %2").arg(f.name).arg(size));
        const std::uint64_t raw = readUnsigned(r, size);
        if (f.baseType() == TPacketField::Unsigned)
            return size == 8 ? QVariant(static_cast<qulonglong>(raw)) : QVariant(static_cast<uint>(raw));
        // This is sign extension: for size 2 and raw 0xFFFE the shift is 48, the value moves to
        // the top bits, and the arithmetic shift back gives -2.
        const int shift = 64 - 8 * size;
        const auto v = static_cast<std::int64_t>(raw << shift) >> shift;
        return size == 8 ? QVariant(static_cast<qlonglong>(v)) : QVariant(static_cast<int>(v));
    }
    case TPacketField::Boolean: {
        const QByteArray b = r.readRaw(size);
        // The value is true when any byte is nonzero.
        return b.count('\0') != b.size();
    }
    case TPacketField::Float: {
        if (size != 8)
            fail(r, QStringLiteral("float field \"%1\" of size %2").arg(f.name).arg(size));
        return r.readDouble();
    }
    case TPacketField::Date: {
        if (size != 4)
            fail(r, QStringLiteral("date field \"%1\" of size %2").arg(f.name).arg(size));
        const std::int32_t day = r.readInt32();
        // Day 1 is 0001-01-01, so day 693596 gives 1900-01-01. Dates past year 9999 become an
        // invalid QVariant, the same as a NULL.
        const QDate date = QDate(1, 1, 1).addDays(static_cast<qint64>(day) - 1);
        return date.isValid() && date.year() <= 9999 ? QVariant(date) : QVariant();
    }
    case TPacketField::Time: {
        if (size != 4)
            fail(r, QStringLiteral("time field \"%1\" of size %2").arg(f.name).arg(size));
        const std::int32_t ms = r.readInt32();
        return QTime::fromMSecsSinceStartOfDay(ms);
    }
    case TPacketField::DateTime: {
        if (size != 8)
            fail(r, QStringLiteral("date-time field \"%1\" of size %2").arg(f.name).arg(size));
        const double ms = r.readDouble();
        // Milliseconds on the packet's day scale become a day count from 1899-12-30: 693595 days'
        // worth of milliseconds gives 1.0.
        return TRoVariant::fromDayNumber(ms / 86400000.0 - DelphiDayOffset);
    }
    case TPacketField::AnsiString: {
        // A fixed-size text (some writers use them for parameters): NUL-terminated within its size.
        const QByteArray bytes = r.readRaw(size);
        return FromAnsi(bytes.left(bytes.indexOf('\0') < 0 ? bytes.size() : bytes.indexOf('\0')));
    }
    case TPacketField::WideString: {
        QString text = utf16(r.readRaw(size));
        const qsizetype end = text.indexOf(QChar(0));
        return end < 0 ? text : text.left(end);
    }
    default:
        // BCD and anything else of a fixed size: the raw bytes.
        return r.readRaw(size);
    }
}

QVariant readVarying(TRoReader& r, const TPacketField& f)
{
    const QByteArray bytes = r.readRaw(readPrefix(r, f.size()));
    switch (f.baseType()) {
    case TPacketField::AnsiString:
        return FromAnsi(bytes);
    case TPacketField::WideString:
        return utf16(bytes);
    case TPacketField::Bytes:
        // A Bytes field whose SUBTYPE parameter is Text or WideText comes back as text; otherwise
        // it comes back as the raw bytes.
        if (f.subType.compare(QLatin1String("Text"), Qt::CaseInsensitive) == 0)
            return FromAnsi(bytes);
        if (f.subType.compare(QLatin1String("WideText"), Qt::CaseInsensitive) == 0)
            return utf16(bytes);
        return bytes;
    default:
        return bytes;
    }
}

QVariant readValue(TRoReader& r, const TPacketField& f)
{
    if (f.isArray()) {
        const std::int32_t count = r.readInt32();
        const int size = std::max(1, f.size());
        // Each element takes at least one byte, or the field size if larger: with 100 bytes left
        // and size 4, more than 25 elements is refused.
        if (count < 0 || count > r.remaining() / size)
            fail(r, QStringLiteral("array of %1 elements beyond the packet").arg(count));
        TPacketField element = f;
        // The element is the same field with the array flag cleared, so the recursion reads
        // exactly one level of elements.
        element.typeWord &= ~TPacketField::ArrayFlag;
        QVariantList list;
        list.reserve(count);
        for (std::int32_t i = 0; i < count; ++i)
            list.append(readValue(r, element));
        return list;
    }
    return f.varying() ? readVarying(r, f) : readFixed(r, f);
}

// Optional parameters of a field or of the dataset: name, type word, value.
void readParams(TRoReader& r, TPacketField* field)
{
    const std::uint16_t count = readUInt16(r);
    for (std::uint16_t i = 0; i < count; ++i) {
        TPacketField p;
        p.name = readName(r);
        // The top bit of a parameter's type word is masked off before it selects the value layout.
        p.typeWord = static_cast<std::uint32_t>(r.readInt32()) & 0x7FFFFFFFu;
        const QVariant value = readValue(r, p);
        // Dataset parameters (field null) are still read in full to advance the reader, then
        // dropped.
        if (!field)
            continue;
        // Only WIDTH, DECIMALS and SUBTYPE are kept; a later duplicate overwrites an earlier one.
        if (p.name.compare(QLatin1String("WIDTH"), Qt::CaseInsensitive) == 0)
            field->width = value.toInt();
        else if (p.name.compare(QLatin1String("DECIMALS"), Qt::CaseInsensitive) == 0)
            field->decimals = value.toInt();
        else if (p.name.compare(QLatin1String("SUBTYPE"), Qt::CaseInsensitive) == 0)
            field->subType = value.toString();
    }
}

} // namespace

TPacketData TDataPacketReader::read(const QByteArray& packet)
{
    TRoReader r(packet);
    if (packet.size() < HeaderSize)
        fail(r, QStringLiteral("%1 bytes are shorter than the header").arg(packet.size()));
    // The header is signature 4, version 4, header size 4, field count 2, row count 4, flags 4 and
    // row offset 2, 24 bytes in all.
    if (static_cast<std::uint32_t>(r.readInt32()) != Magic)
        fail(r, QStringLiteral("wrong signature"));
    r.readInt32(); // major and minor version
    const std::int32_t headerSize = r.readInt32();
    const std::uint16_t fieldCount = readUInt16(r);
    const std::int32_t rowCount = r.readInt32();
    const std::int32_t flags = r.readInt32();
    const std::uint16_t dataOffset = readUInt16(r);
    if (headerSize < HeaderSize || headerSize > packet.size())
        fail(r, QStringLiteral("header size %1").arg(headerSize));
    if (rowCount < 0)
        fail(r, QStringLiteral("negative row count %1").arg(rowCount));
    // Restarting at the stated header size skips any header bytes beyond the 24 read.
    r = TRoReader(packet, headerSize);

    // The 9 bytes are a name length byte, a 4-byte type word, 2 attribute bytes and a 2-byte
    // parameter count.
    TPacketData data;
    // Each descriptor takes at least 9 bytes.
    if (fieldCount > r.remaining() / 9)
        fail(r, QStringLiteral("%1 fields beyond the packet").arg(fieldCount));
    data.fields.reserve(fieldCount);
    for (int i = 0; i < fieldCount; ++i) {
        TPacketField f;
        f.name = readName(r);
        f.typeWord = static_cast<std::uint32_t>(r.readInt32());
        f.attributes = readUInt16(r);
        readParams(r, &f);
        data.fields.append(f);
    }
    readParams(r, nullptr);
    // When bit 0x02 of the flags is set, rows start at dataOffset, which must not lie before the
    // end of the parameters already read.
    if (flags & 0x02) {
        if (dataOffset < r.offset() || dataOffset > packet.size())
            fail(r, QStringLiteral("row offset %1").arg(dataOffset));
        r = TRoReader(packet, dataOffset);
    }

    // There are two null bits per field and four fields per byte, so 5 fields need 2 bytes.
    const qsizetype flagBytes = (fieldCount + 3) / 4;
    if (rowCount > r.remaining() / (1 + flagBytes))
        fail(r, QStringLiteral("%1 rows beyond the packet").arg(rowCount));
    // A NULL costs two bits of the packet and a whole QVariant in memory: cap what a packet may unfold to.
    if (static_cast<qint64>(rowCount) * std::max<int>(1, fieldCount) > MaxValues)
        fail(r, QStringLiteral("%1 rows of %2 fields are more than %3 values")
                    .arg(rowCount)
                    .arg(fieldCount)
                    .arg(MaxValues));
    data.rows.reserve(rowCount);
    for (std::int32_t row = 0; row < rowCount; ++row) {
        const std::uint8_t status = r.readUInt8();
        const QByteArray nulls = r.readRaw(flagBytes);
        QVariantList values;
        values.reserve(fieldCount);
        for (int i = 0; i < fieldCount; ++i) {
            // Field i uses bits (i % 4) * 2 of byte i / 4; any nonzero flag means NULL, and no
            // value bytes are read for it.
            const int flag = (static_cast<unsigned char>(nulls[i / 4]) >> ((i % 4) * 2)) & 0x03;
            values.append(flag != 0 ? QVariant() : readValue(r, data.fields[i]));
        }
        // Rows whose status has any SkippedRowStatus bit are still read, to keep the reader in
        // step, but not kept, so recordCount can be below the header's row count.
        if ((status & SkippedRowStatus) == 0)
            data.rows.append(values);
    }
    return data;
}
