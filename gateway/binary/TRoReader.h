#pragma once
// Reads the scalars and variants of the binary message from bytes that came off the network.

#include "TRoVariant.h"

#include <QByteArray>
#include <QString>
#include <QUuid>

#include <cstdint>

// Every read checks the bytes that remain before it allocates anything, so a length or count that the
// message cannot hold fails at once with a TRoError naming the offset.
class TRoReader
{
public:
    // Nested variant arrays deeper than this are refused; the system itself sends one level.
    static constexpr int MaxArrayDepth = 16;

    explicit TRoReader(const QByteArray& data, qsizetype offset = 0) : data_(data), pos_(offset) {}

    qsizetype offset() const { return pos_; }
    qsizetype remaining() const { return data_.size() - pos_; }
    bool atEnd() const { return pos_ >= data_.size(); }

    QByteArray readRaw(qsizetype count);
    std::uint8_t readUInt8();
    std::int16_t readInt16();
    std::int32_t readInt32();
    std::int64_t readInt64();
    double readDouble();
    bool readBoolean();
    QUuid readGuid();
    QByteArray readAnsiString();
    QString readUtf8String();
    QString readWideString();
    QByteArray readBinary(); // a nil binary reads as an empty array
    TRoVariant readVariant();

    // Text variants arrive as UTF-8 from script clients and possibly as UTF-16LE from Delphi: bytes that
    // are valid UTF-8 without NUL are UTF-8, other bytes of even length are UTF-16LE.
    static QString decodeVariantText(const QByteArray& bytes);

private:
    TRoVariant readVariant(int depth);
    void need(qsizetype count) const;
    [[noreturn]] void fail(const QString& what) const;
    std::int32_t readLength(qsizetype unit);

    QByteArray data_;
    qsizetype pos_;
};
