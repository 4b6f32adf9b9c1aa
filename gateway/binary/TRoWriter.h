#pragma once
// Appends the scalars and variants of the binary message to a byte buffer, little-endian.

#include "TRoVariant.h"

#include <QByteArray>
#include <QString>
#include <QUuid>

#include <cstdint>

class TRoWriter
{
public:
    // How the text variants (OleStr, UnicodeString) are written: the vendor's script client writes UTF-8,
    // and what a Delphi server expects is not known for certain.
    enum class VariantText
    {
        Utf8,
        Utf16
    };

    explicit TRoWriter(VariantText variantText = VariantText::Utf8) : variantText_(variantText) {}

    void writeRaw(const QByteArray& bytes) { data_.append(bytes); }
    void writeUInt8(std::uint8_t value);
    void writeInt16(std::int16_t value);
    void writeInt32(std::int32_t value);
    void writeInt64(std::int64_t value);
    void writeDouble(double value);
    void writeBoolean(bool value);     // 4 bytes
    void writeGuid(const QUuid& guid); // Windows memory layout
    void writeAnsiString(const QByteArray& bytes);
    void writeUtf8String(const QString& text);
    void writeWideString(const QString& text);
    void writeBinary(const QByteArray& bytes, bool assigned = true);
    void writeVariant(const TRoVariant& value);

    const QByteArray& data() const { return data_; }
    QByteArray take() { return std::move(data_); }

private:
    void writeLength(qsizetype length);

    QByteArray data_;
    VariantText variantText_;
};
