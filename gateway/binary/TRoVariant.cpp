/*
 * Converts between one wire variant and Qt values. The factories each fill only the fields their
 * code uses, leaving the rest at their defaults. The `to*` accessors convert across codes instead
 * of failing, so a caller can ask any variant for any form. Dates travel as Delphi day numbers,
 * which `toDayNumber` and `fromDayNumber` convert in local time.
 */
#include "TRoVariant.h"

#include <cmath>
#include <cstring>

namespace {

// Day number 0 is this date at midnight, so 1.0 is 1899-12-31 and 2.5 is 1900-01-01 12:00.
const QDate DelphiEpoch(1899, 12, 30);
constexpr double MsPerDay = 86400000.0;
// Day numbers beyond year 9999 either way are not dates.
constexpr double MaxDayNumber = 2958466.0;
// About 693594 days before the epoch falls on year 1, matching the year-9999 bound above.
constexpr double MinDayNumber = -693594.0;

} // namespace

TRoVariant TRoVariant::makeNull()
{
    TRoVariant v;
    v.code_ = Null;
    return v;
}

TRoVariant TRoVariant::makeInteger(Code code, std::int64_t value)
{
    TRoVariant v;
    v.code_ = code;
    v.int_ = value;
    return v;
}

TRoVariant TRoVariant::makeReal(Code code, double value)
{
    TRoVariant v;
    v.code_ = code;
    // A Single goes through float here, so the stored value is already what the writer will emit
    // and a written-then-read value compares equal.
    v.real_ = code == Single ? static_cast<double>(static_cast<float>(value)) : value;
    return v;
}

TRoVariant TRoVariant::makeDateTime(const QDateTime& value)
{
    return makeReal(Date, toDayNumber(value));
}

TRoVariant TRoVariant::makeCurrencyRaw(std::int64_t scaled)
{
    return makeInteger(Currency, scaled);
}

TRoVariant TRoVariant::makeText(const QString& text, Code code)
{
    TRoVariant v;
    v.code_ = code;
    v.text_ = text;
    return v;
}

TRoVariant TRoVariant::makeBytes(const QByteArray& bytes)
{
    TRoVariant v;
    v.code_ = ByteArray;
    v.bytes_ = bytes;
    return v;
}

TRoVariant TRoVariant::makeDecimalRaw(const QByteArray& sixteenBytes)
{
    TRoVariant v;
    v.code_ = Decimal;
    // Keeps exactly 16 bytes: longer input is cut and shorter input is padded with zero bytes.
    v.bytes_ = sixteenBytes.left(16).leftJustified(16, '\0');
    return v;
}

TRoVariant TRoVariant::makeGuid(const QUuid& guid)
{
    TRoVariant v;
    v.code_ = Guid;
    // Stored in RFC 4122 byte order; `toGuid` reads this form back, and the writer lays it out
    // again from the QUuid fields.
    v.bytes_ = guid.toRfc4122();
    return v;
}

TRoVariant TRoVariant::makeError()
{
    TRoVariant v;
    v.code_ = Error;
    return v;
}

TRoVariant TRoVariant::makeArray(const QList<TRoVariant>& items, Code code, std::int32_t lowBound)
{
    TRoVariant v;
    // The element code is combined with the flag, so the default VariantCode gives 0x200C,
    // VariantArray.
    v.code_ = static_cast<Code>(code | ArrayFlag);
    v.items_ = items;
    v.lowBound_ = lowBound;
    return v;
}

TRoVariant TRoVariant::fromQVariant(const QVariant& value)
{
    if (!value.isValid() || value.isNull())
        return makeNull();
    switch (value.typeId()) {
    case QMetaType::Bool:
        return makeBoolean(value.toBool());
    case QMetaType::UChar:
        return makeInteger(Byte, value.toUInt());
    case QMetaType::SChar:
    case QMetaType::Char:
        return makeInteger(Int8, value.toInt());
    case QMetaType::Short:
        return makeInteger(Int16, value.toInt());
    case QMetaType::UShort:
        return makeInteger(Word, value.toUInt());
    case QMetaType::Int:
        return makeInt32(value.toInt());
    case QMetaType::UInt:
        return makeInteger(UInt32, value.toUInt());
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::ULong:
    case QMetaType::ULongLong:
        // All four long types go to Int64 through `toLongLong`, signed or not.
        return makeInt64(value.toLongLong());
    case QMetaType::Float:
        return makeReal(Single, value.toDouble());
    case QMetaType::Double:
        return makeDouble(value.toDouble());
    case QMetaType::QDateTime:
        return makeDateTime(value.toDateTime());
    case QMetaType::QDate:
        // A bare date becomes local midnight of that day, a whole day number.
        return makeDateTime(value.toDate().startOfDay());
    case QMetaType::QByteArray:
        return makeBytes(value.toByteArray());
    case QMetaType::QUuid:
        return makeGuid(value.toUuid());
    case QMetaType::QVariantList: {
        QList<TRoVariant> items;
        for (const QVariant& item : value.toList())
            items.append(fromQVariant(item));
        return makeArray(items);
    }
    default:
        // Every other type, QString included, becomes OleStr text through `QVariant::toString`.
        return makeText(value.toString());
    }
}

std::int64_t TRoVariant::toInt64() const
{
    switch (code_) {
    case Single:
    case Double:
    case Date:
        // Truncates toward zero, so -2.7 gives -2; NaN, infinity or a magnitude at or past 9.2e18
        // give 0 so the cast stays in range.
        return std::isfinite(real_) && std::fabs(real_) < 9.2e18 ? static_cast<std::int64_t>(real_) : 0;
    case Currency:
        // Integer division drops the fraction: a scaled 123456 (12.3456) gives 12.
        return int_ / 10000;
    case OleStr:
    case DelphiString:
    case UnicodeString:
        return text_.trimmed().toLongLong();
    default:
        return int_;
    }
}

double TRoVariant::toDouble() const
{
    switch (code_) {
    case Single:
    case Double:
    case Date:
        return real_;
    case Currency:
        return static_cast<double>(int_) / 10000.0;
    case OleStr:
    case DelphiString:
    case UnicodeString:
        return text_.trimmed().toDouble();
    default:
        return static_cast<double>(int_);
    }
}

QString TRoVariant::toString() const
{
    switch (code_) {
    case Empty:
    case Null:
    case Error:
        return {};
    case OleStr:
    case DelphiString:
    case UnicodeString:
        return text_;
    case Single:
    case Double:
        // Seventeen significant digits are enough for a double to read back to the same bits.
        return QString::number(real_, 'g', 17);
    case Currency:
        // Always four decimals: a scaled 123456 prints as 12.3456.
        return QString::number(static_cast<double>(int_) / 10000.0, 'f', 4);
    case Date:
        return toDateTime().toString(Qt::ISODateWithMs);
    case Boolean:
        return int_ ? QStringLiteral("True") : QStringLiteral("False");
    case Guid:
        return toGuid().toString(QUuid::WithBraces).toUpper();
    case Decimal:
    case ByteArray:
        return QString::fromLatin1(bytes_.toHex().toUpper());
    default:
        // An array has no single text; any other code prints its integer field.
        if (isArray())
            return {};
        return QString::number(int_);
    }
}

QDateTime TRoVariant::toDateTime() const
{
    return fromDayNumber(toDouble());
}

QByteArray TRoVariant::toBytes() const
{
    if (isText())
        return text_.toUtf8();
    return bytes_;
}

QUuid TRoVariant::toGuid() const
{
    return code_ == Guid ? QUuid::fromRfc4122(bytes_) : QUuid();
}

QVariant TRoVariant::toQVariant() const
{
    switch (code_) {
    case Empty:
    case Null:
    case Error:
        return {};
    case Boolean:
        return int_ != 0;
    case Byte:
        return QVariant::fromValue(static_cast<uchar>(int_));
    case Int8:
    case Int16:
    case Int32:
    case Word:
        // Int8, Int16 and Word all fit in an int without loss.
        return static_cast<int>(int_);
    case UInt32:
        return static_cast<uint>(int_);
    case Int64:
        return static_cast<qlonglong>(int_);
    case Single:
    case Double:
    case Currency:
        return toDouble();
    case Date:
        return toDateTime();
    case Guid:
        return toGuid();
    case Decimal:
    case ByteArray:
        return bytes_;
    default:
        break;
    }
    // Text returns its string; anything left returns a list of its items, which is empty for a
    // code that holds no items.
    if (isText())
        return text_;
    QVariantList list;
    for (const TRoVariant& item : items_)
        list.append(item.toQVariant());
    return list;
}

bool TRoVariant::operator==(const TRoVariant& other) const
{
    // Reals compare by bits so that round trips are exact and NaN equals itself.
    return code_ == other.code_ && int_ == other.int_ &&
           std::memcmp(&real_, &other.real_, sizeof real_) == 0 && text_ == other.text_ &&
           bytes_ == other.bytes_ && lowBound_ == other.lowBound_ && items_ == other.items_;
}

double TRoVariant::toDayNumber(const QDateTime& value)
{
    // An invalid date writes day number 0, which reads back as the epoch.
    if (!value.isValid())
        return 0;
    const QDateTime local = value.toLocalTime();
    const double days = static_cast<double>(DelphiEpoch.daysTo(local.date()));
    // Milliseconds since local midnight over a full day: 06:00 is 21600000 / 86400000 = 0.25.
    const double fraction = local.time().msecsSinceStartOfDay() / MsPerDay;
    // Before the epoch the fraction still counts forward from midnight: -1.25 is 1899-12-29 06:00.
    return days >= 0 ? days + fraction : days - fraction;
}

QDateTime TRoVariant::fromDayNumber(double dayNumber)
{
    // Values outside years 1 to 9999 or not finite give an invalid QDateTime.
    if (!std::isfinite(dayNumber) || dayNumber > MaxDayNumber || dayNumber < MinDayNumber)
        return {};
    const double whole = std::trunc(dayNumber);
    // The fraction is taken as a magnitude and rounded to whole milliseconds, so both -1.25 and
    // 1.25 add 6 hours to their day.
    const auto ms = static_cast<qint64>(std::llround(std::fabs(dayNumber - whole) * MsPerDay));
    const QDate date = DelphiEpoch.addDays(static_cast<qint64>(whole));
    return QDateTime(date, QTime(0, 0)).addMSecs(ms);
}
