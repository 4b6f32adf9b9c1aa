#pragma once
// One variant value of the binary message: its wire type code and its value, kept exactly as it travels.

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QUuid>
#include <QVariant>

#include <cstdint>

class TRoVariant
{
public:
    // Type codes on the wire. Codes with ArrayFlag are arrays of whole variants, except ByteArray.
    enum Code : std::uint16_t
    {
        Empty = 0x0000,
        Null = 0x0001,
        Int16 = 0x0002,
        Int32 = 0x0003,
        Single = 0x0004,
        Double = 0x0005,
        Currency = 0x0006, // value x 10000 as Int64
        Date = 0x0007,     // Delphi day number
        OleStr = 0x0008,
        Error = 0x000A,
        Boolean = 0x000B,
        VariantCode = 0x000C,
        Decimal = 0x000E, // 16 raw bytes
        Int8 = 0x0010,
        Byte = 0x0011,
        Word = 0x0012,
        UInt32 = 0x0013,
        Int64 = 0x0014,
        Guid = 0x0072,
        DelphiString = 0x0100,
        UnicodeString = 0x0102,
        ArrayFlag = 0x2000,
        VariantArray = 0x200C,
        ByteArray = 0x2011,
    };

    TRoVariant() = default; // Empty

    static TRoVariant makeNull();
    static TRoVariant makeInteger(Code code, std::int64_t value); // Int8..Int64, Byte, Word, UInt32, Boolean
    static TRoVariant makeByte(std::uint8_t value) { return makeInteger(Byte, value); }
    static TRoVariant makeInt32(std::int32_t value) { return makeInteger(Int32, value); }
    static TRoVariant makeInt64(std::int64_t value) { return makeInteger(Int64, value); }
    static TRoVariant makeBoolean(bool value) { return makeInteger(Boolean, value ? 1 : 0); }
    static TRoVariant makeReal(Code code, double value); // Single, Double, Date
    static TRoVariant makeDouble(double value) { return makeReal(Double, value); }
    static TRoVariant makeDateTime(const QDateTime& value); // local time as a Delphi day number
    static TRoVariant makeCurrencyRaw(std::int64_t scaled); // value x 10000
    static TRoVariant makeText(const QString& text, Code code = OleStr);
    static TRoVariant makeBytes(const QByteArray& bytes);
    static TRoVariant makeDecimalRaw(const QByteArray& sixteenBytes);
    static TRoVariant makeGuid(const QUuid& guid);
    static TRoVariant makeError();
    static TRoVariant makeArray(const QList<TRoVariant>& items, Code code = VariantArray,
                                std::int32_t lowBound = 0);
    // The natural wire type of a Qt value: invalid or null -> Null, int -> Int32, qlonglong -> Int64,
    // uchar -> Byte, double -> Double, QDateTime/QDate -> Date, QString -> OleStr, QByteArray -> ByteArray,
    // bool -> Boolean, QVariantList -> VariantArray.
    static TRoVariant fromQVariant(const QVariant& value);

    Code code() const { return code_; }
    bool isEmpty() const { return code_ == Empty; }
    bool isNull() const { return code_ == Null; }
    bool isArray() const { return (code_ & ArrayFlag) != 0 && code_ != ByteArray; }
    bool isText() const { return code_ == OleStr || code_ == DelphiString || code_ == UnicodeString; }

    std::int64_t toInt64() const; // integers and booleans; reals truncated; text parsed; else 0
    double toDouble() const;      // numbers; currency scaled; dates as day numbers
    std::int64_t integerValue() const { return int_; }
    double realValue() const { return real_; }
    QString toString() const;     // text; numbers in C locale; dates as ISO local time
    QDateTime toDateTime() const; // dates (and other reals) as Delphi day numbers
    QByteArray toBytes() const;   // byte arrays and raw payloads (decimal, GUID)
    QUuid toGuid() const;
    const QList<TRoVariant>& items() const { return items_; }
    std::int32_t lowBound() const { return lowBound_; }
    QVariant toQVariant() const;

    bool operator==(const TRoVariant& other) const;
    bool operator!=(const TRoVariant& other) const { return !(*this == other); }

    // Delphi day numbers: days since 1899-12-30 plus the fraction of the day, local time.
    static double toDayNumber(const QDateTime& value);
    static QDateTime fromDayNumber(double dayNumber);

private:
    Code code_ = Empty;
    std::int64_t int_ = 0;
    double real_ = 0;
    QString text_;
    QByteArray bytes_;
    QList<TRoVariant> items_;
    std::int32_t lowBound_ = 0;
};
