/*
 * Serializes the collected fields and rows into a data packet in the layout TDataPacketReader
 * parses. addField and addRow only store their input. toBytes writes the header, then each field's
 * name, type word and optional WIDTH and SUBTYPE parameters, then patches the row offset into the
 * header, and finally appends each row as a status byte, a null bitmap and the non-null values.
 * typeWord and writeValue must choose the same length-prefix size for each Kind.
 */
#include "TDataPacketWriter.h"

#include "AnsiCodec.h"
#include "TDataPacketReader.h"
#include "TRoVariant.h"
#include "TRoWriter.h"

#include <QDate>
#include <QDateTime>
#include <QTime>

namespace {

using Kind = TDataPacketWriter::Kind;

// Varying fields get a 1-byte length prefix below 255 bytes and a 2-byte one from there on, so the
// default string width of 255 gets a 2-byte prefix.
int prefixSize(qsizetype widthInBytes)
{
    return widthInBytes < 255 ? 1 : 2;
}

std::uint32_t typeWord(Kind kind, int width)
{
    using F = TPacketField;
    switch (kind) {
    case Kind::Int16:
        return F::makeTypeWord(F::Integer, 2);
    case Kind::Int32:
        return F::makeTypeWord(F::Integer, 4);
    case Kind::Int64:
        return F::makeTypeWord(F::Integer, 8);
    case Kind::Boolean:
        return F::makeTypeWord(F::Boolean, 2);
    case Kind::Double:
    case Kind::Money:
        return F::makeTypeWord(F::Float, 8);
    case Kind::Date:
        return F::makeTypeWord(F::Date, 4);
    case Kind::Time:
        return F::makeTypeWord(F::Time, 4);
    case Kind::DateTime:
        return F::makeTypeWord(F::DateTime, 8);
    case Kind::String:
        return F::makeTypeWord(F::AnsiString, prefixSize(width), true);
    case Kind::WideString:
        // Wide widths count characters, so the prefix is chosen by their byte size: a width of 200
        // means 400 bytes and a 2-byte prefix, the same choice writeValue makes.
        return F::makeTypeWord(F::WideString, prefixSize(2 * static_cast<qsizetype>(width)), true);
    case Kind::Blob:
    case Kind::Memo:
    case Kind::WideMemo:
        return F::makeTypeWord(F::Bytes, 4, true);
    }
    // Reached only for a value outside the enumeration.
    return 0;
}

void writeName(TRoWriter& w, const QString& name)
{
    // The name's length goes in one byte, so the ANSI bytes are cut to 255.
    const QByteArray bytes = ToAnsi(name).left(255);
    w.writeUInt8(static_cast<std::uint8_t>(bytes.size()));
    w.writeRaw(bytes);
}

void writeLength(TRoWriter& w, int prefix, qsizetype length)
{
    if (prefix == 1)
        w.writeUInt8(static_cast<std::uint8_t>(length));
    else if (prefix == 2)
        w.writeInt16(static_cast<std::int16_t>(length));
    else
        w.writeInt32(static_cast<std::int32_t>(length));
}

QByteArray utf16(const QString& text)
{
    QByteArray out;
    out.reserve(text.size() * 2);
    // Each UTF-16 code unit is written low byte first; a character outside the BMP stays two
    // units, as QString stores it.
    for (QChar c : text) {
        out.append(static_cast<char>(c.unicode() & 0xFF));
        out.append(static_cast<char>(c.unicode() >> 8));
    }
    return out;
}

void writeValue(TRoWriter& w, Kind kind, int width, const QVariant& v)
{
    switch (kind) {
    case Kind::Int16:
        w.writeInt16(static_cast<std::int16_t>(v.toInt()));
        return;
    case Kind::Int32:
        w.writeInt32(v.toInt());
        return;
    case Kind::Int64:
        w.writeInt64(v.toLongLong());
        return;
    case Kind::Boolean:
        // True is written as -1 in 2 bytes, matching the Boolean size of 2 in typeWord.
        w.writeInt16(v.toBool() ? -1 : 0);
        return;
    case Kind::Double:
    case Kind::Money:
        w.writeDouble(v.toDouble());
        return;
    case Kind::Date:
        // QDate(1, 1, 1) itself gives 1, and each later day gives one more.
        w.writeInt32(static_cast<std::int32_t>(QDate(1, 1, 1).daysTo(v.toDate()) + 1));
        return;
    case Kind::Time:
        // Milliseconds since midnight, within a single day's range.
        w.writeInt32(v.toTime().msecsSinceStartOfDay());
        return;
    case Kind::DateTime:
        // The day number from TRoVariant::toDayNumber is shifted by 693594 days and scaled to
        // milliseconds, then stored as a double.
        w.writeDouble((TRoVariant::toDayNumber(v.toDateTime()) + 693594.0) * 86400000.0);
        return;
    case Kind::String: {
        // The cut counts ANSI bytes after conversion, and the prefix size follows the declared
        // width, not the actual length.
        const QByteArray bytes = ToAnsi(v.toString()).left(width);
        writeLength(w, prefixSize(width), bytes.size());
        w.writeRaw(bytes);
        return;
    }
    case Kind::WideString: {
        // The cut counts UTF-16 units before conversion, while the written length is in bytes,
        // twice the unit count.
        const QByteArray bytes = utf16(v.toString().left(width));
        writeLength(w, prefixSize(2 * static_cast<qsizetype>(width)), bytes.size());
        w.writeRaw(bytes);
        return;
    }
    case Kind::Blob:
    case Kind::Memo:
    case Kind::WideMemo: {
        // All three kinds use a 4-byte byte count: Blob takes the bytes as given, Memo converts to
        // ANSI and WideMemo to UTF-16.
        const QByteArray bytes = kind == Kind::Blob   ? v.toByteArray()
                                 : kind == Kind::Memo ? ToAnsi(v.toString())
                                                      : utf16(v.toString());
        w.writeInt32(static_cast<std::int32_t>(bytes.size()));
        w.writeRaw(bytes);
        return;
    }
    }
}

} // namespace

void TDataPacketWriter::addField(const QString& name, Kind kind, int width)
{
    // String kinds without a positive width default to 255; the other kinds store the width
    // without using it.
    if (kind == Kind::String || kind == Kind::WideString)
        width = width > 0 ? width : 255;
    fields_.append({name, kind, width});
}

void TDataPacketWriter::addRow(const QVariantList& values)
{
    // The row is stored as given: toBytes writes missing trailing values as NULL and ignores
    // values beyond the field count.
    rows_.append(values);
}

QByteArray TDataPacketWriter::toBytes() const
{
    TRoWriter w;
    w.writeInt32(static_cast<std::int32_t>(TDataPacketReader::Magic));
    w.writeInt16(1); // version 1.0
    w.writeInt16(0);
    // The header written here is 24 bytes long, from the magic through the row offset.
    w.writeInt32(24);
    w.writeInt16(static_cast<std::int16_t>(fields_.size()));
    w.writeInt32(static_cast<std::int32_t>(rows_.size()));
    // Bit 0x02 of this word, at byte 18, is cleared below when the row offset cannot fit.
    w.writeInt32(3); // metadata included, row offset valid
    // This value occupies bytes 22 and 23.
    w.writeInt16(0); // row offset, patched below
    for (const Field& f : fields_) {
        writeName(w, f.name);
        w.writeInt32(static_cast<std::int32_t>(typeWord(f.kind, f.width)));
        w.writeInt16(0);
        QString subType;
        if (f.kind == Kind::Blob)
            subType = QStringLiteral("Binary");
        else if (f.kind == Kind::Memo)
            subType = QStringLiteral("Text");
        else if (f.kind == Kind::WideMemo)
            subType = QStringLiteral("WideText");
        else if (f.kind == Kind::Money)
            subType = QStringLiteral("Money");
        const bool hasWidth = f.kind == Kind::String || f.kind == Kind::WideString;
        // The parameter count is one for WIDTH on string kinds, plus one when a SUBTYPE was
        // chosen.
        w.writeInt16(static_cast<std::int16_t>((hasWidth ? 1 : 0) + (subType.isEmpty() ? 0 : 1)));
        if (hasWidth) {
            writeName(w, QStringLiteral("WIDTH"));
            // WIDTH travels as a 2-byte unsigned value.
            w.writeInt32(static_cast<std::int32_t>(TPacketField::makeTypeWord(TPacketField::Unsigned, 2)));
            w.writeInt16(static_cast<std::int16_t>(f.width));
        }
        if (!subType.isEmpty()) {
            writeName(w, QStringLiteral("SUBTYPE"));
            w.writeInt32(
                static_cast<std::int32_t>(TPacketField::makeTypeWord(TPacketField::AnsiString, 1, true)));
            // SUBTYPE uses a 1-byte length prefix, matching its type word.
            const QByteArray bytes = subType.toLatin1();
            w.writeUInt8(static_cast<std::uint8_t>(bytes.size()));
            w.writeRaw(bytes);
        }
    }
    w.writeInt16(0); // no dataset parameters
    QByteArray out = w.take();
    // The row offset has 16 bits; past that the rows simply follow the metadata.
    if (out.size() > 0xFFFF)
        out[18] = static_cast<char>(out[18] & ~0x02);
    // The offset is stored modulo 65536, little-endian, at bytes 22 and 23. Past 0xFFFF bytes the
    // flag bit cleared at byte 18 marks it as not valid.
    const auto offset = static_cast<std::uint16_t>(out.size() & 0xFFFF);
    out[22] = static_cast<char>(offset & 0xFF);
    out[23] = static_cast<char>(offset >> 8);

    TRoWriter rows;
    // Each field has two null-flag bits, four fields per byte: 5 fields need 2 bytes, and field
    // index 4 sets bit 0 of the second byte.
    const qsizetype flagBytes = (fields_.size() + 3) / 4;
    for (const QVariantList& row : rows_) {
        // Row status 0, which is not one of the change-log statuses the reader skips.
        rows.writeUInt8(0);
        QByteArray nulls(flagBytes, '\0');
        for (qsizetype i = 0; i < fields_.size(); ++i) {
            // row.value returns an invalid QVariant past the row's end, so a short row gets NULLs.
            const QVariant v = row.value(i);
            if (!v.isValid() || v.isNull())
                nulls[i / 4] = static_cast<char>(nulls[i / 4] | (1 << ((i % 4) * 2)));
        }
        rows.writeRaw(nulls);
        // Null fields contribute only their flag and no value bytes.
        for (qsizetype i = 0; i < fields_.size(); ++i) {
            const QVariant v = row.value(i);
            if (v.isValid() && !v.isNull())
                writeValue(rows, fields_[i].kind, fields_[i].width, v);
        }
    }
    // The rows follow directly after the metadata, at the offset just patched.
    out.append(rows.data());
    return out;
}
