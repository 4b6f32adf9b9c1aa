#pragma once
// A column of a data packet (the client dataset row-set format) and a whole decoded packet.

#include <QList>
#include <QString>
#include <QVariant>

#include <cstdint>

struct TPacketField
{
    // Bits 16-21 of the type word.
    enum BaseType : int
    {
        Integer = 1,
        Unsigned = 2,
        Boolean = 3,
        Float = 4,
        Bcd = 5,
        Date = 6,
        Time = 7,
        DateTime = 8,
        AnsiString = 9,
        WideString = 10,
        Bytes = 11,
    };
    static constexpr std::uint32_t VaryingFlag = 0x400000;
    static constexpr std::uint32_t ArrayFlag = 0x800000;

    QString name;
    std::uint32_t typeWord = 0;
    std::uint16_t attributes = 0; // 1 hidden, 2 read-only, 4 required, 8 link
    QString subType;              // SUBTYPE: "Text", "Binary", "WideText", "Money", ...
    int width = 0;                // WIDTH
    int decimals = 0;             // DECIMALS

    int baseType() const { return static_cast<int>((typeWord >> 16) & 0x3F); }
    // Fixed types: the value's size; varying types: the size of the length prefix.
    int size() const { return static_cast<int>(typeWord & 0xFFFF); }
    bool varying() const { return (typeWord & VaryingFlag) != 0; }
    bool isArray() const { return (typeWord & ArrayFlag) != 0; }

    static std::uint32_t makeTypeWord(int baseType, int size, bool varying = false)
    {
        return (static_cast<std::uint32_t>(baseType) << 16) | static_cast<std::uint32_t>(size) |
               (varying ? VaryingFlag : 0u);
    }
};

// Rows hold one QVariant per field: integers as int or qlonglong (unsigned as uint or qulonglong), booleans,
// doubles, QDate, QTime, QDateTime (local), texts as QString, blobs as QByteArray (SUBTYPE "Text" and
// "WideText" as QString); NULL as an invalid QVariant.
struct TPacketData
{
    QList<TPacketField> fields;
    QList<QVariantList> rows;
};
