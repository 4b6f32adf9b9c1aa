/*
 * Text helpers for both programs. They check values by kind (integers in the classic decimal or
 * hexadecimal form, dates, times and numbers in the system locale or ISO forms, phone numbers),
 * clean text for SQL literals and for XML, and convert between bytes, hex, Base64 and digests.
 * Each function is stateless. IsValidValue and IsPhoneNumber build on TryStrToInt64 and the date
 * and time checks, and the hex and digest helpers share HexDigitValue and BytesToHex.
 */
#include "TextUtils.h"

#include "AnsiCodec.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QLocale>
#include <QStringDecoder>

#include <limits>

QString TrimControl(const QString& text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    // Code points up to 0x20 include the blank, so "\t 12 \r\n" becomes "12".
    while (begin < end && text.at(begin).unicode() <= 0x20)
        ++begin;
    while (end > begin && text.at(end - 1).unicode() <= 0x20)
        --end;
    return text.mid(begin, end - begin);
}

int HexDigitValue(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= '0' && u <= '9')
        return u - '0';
    if (u >= 'a' && u <= 'f')
        return u - 'a' + 10;
    if (u >= 'A' && u <= 'F')
        return u - 'A' + 10;
    return -1;
}

namespace {

// Date and time forms accepted by IsValidValue: the machine's locale formats (short and long, from
// QLocale::system()) and ISO 8601 with a blank or "T" between date and time.
const QStringList& isoDateFormats()
{
    // "M" and "d" take one or two digits, so "2024-3-5" passes as well as "2024-03-05".
    static const QStringList f{QStringLiteral("yyyy-MM-dd"), QStringLiteral("yyyy-M-d"),
                               QStringLiteral("yyyy/M/d")};
    return f;
}

const QStringList& isoTimeFormats()
{
    static const QStringList f{QStringLiteral("H:mm:ss"), QStringLiteral("H:mm"),
                               QStringLiteral("H:mm:ss.zzz")};
    return f;
}

bool isDate(const QString& text)
{
    const QLocale loc = QLocale::system();
    for (auto fmt : {QLocale::ShortFormat, QLocale::LongFormat})
        if (loc.toDate(text, fmt).isValid())
            return true;
    for (const QString& f : isoDateFormats())
        if (QDate::fromString(text, f).isValid())
            return true;
    return false;
}

bool isTime(const QString& text)
{
    const QLocale loc = QLocale::system();
    for (auto fmt : {QLocale::ShortFormat, QLocale::LongFormat})
        if (loc.toTime(text, fmt).isValid())
            return true;
    for (const QString& f : isoTimeFormats())
        if (QTime::fromString(text, f).isValid())
            return true;
    return false;
}

// A date with a time; as with the classic date-time conversion, a date alone also passes (midnight).
bool isDateTime(const QString& text)
{
    const QLocale loc = QLocale::system();
    for (auto fmt : {QLocale::ShortFormat, QLocale::LongFormat})
        if (loc.toDateTime(text, fmt).isValid())
            return true;
    for (const QString& d : isoDateFormats())
        for (const QString& t : isoTimeFormats())
            for (const QString& sep : {QStringLiteral(" "), QStringLiteral("'T'")})
                if (QDateTime::fromString(text, d + sep + t).isValid())
                    return true;
    return isDate(text);
}

// A floating-point number in the machine's locale or in the C form ("1.5", "-2e10").
bool isFloat(const QString& text)
{
    bool ok = false;
    const QString t = text.trimmed();
    QLocale::system().toDouble(t, &ok);
    // The C form is tried only when the locale form fails, so "1.5" passes in a locale whose
    // decimal mark is a comma.
    if (!ok)
        QLocale::c().toDouble(t, &ok);
    return ok;
}

} // namespace

bool TryStrToInt64(const QString& text, std::int64_t& value)
{
    qsizetype i = 0;
    const qsizetype n = text.size();
    // Only blanks may lead, and nothing may trail: " 12" passes, "12 " and "\t12" fail.
    while (i < n && text.at(i) == QLatin1Char(' '))
        ++i;
    bool negative = false;
    if (i < n && (text.at(i) == QLatin1Char('+') || text.at(i) == QLatin1Char('-'))) {
        negative = text.at(i) == QLatin1Char('-');
        ++i;
    }
    bool hex = false;
    // A prefix may follow the sign: "-$FF" and "+0x1A" are both read as hexadecimal.
    if (i < n && (text.at(i) == QLatin1Char('$') || text.at(i) == QLatin1Char('x') ||
                  text.at(i) == QLatin1Char('X'))) {
        hex = true;
        ++i;
    } else if (i + 1 < n && text.at(i) == QLatin1Char('0') &&
               (text.at(i + 1) == QLatin1Char('x') || text.at(i + 1) == QLatin1Char('X'))) {
        hex = true;
        i += 2;
    }
    // A sign or a prefix with no digits after it, such as "-" or "0x", fails.
    if (i >= n)
        return false;
    std::uint64_t magnitude = 0;
    if (hex) {
        // Up to 16 digits: the bit pattern of a 64-bit value.
        if (n - i > 16)
            return false;
        for (; i < n; ++i) {
            const int d = HexDigitValue(text.at(i));
            if (d < 0)
                return false;
            magnitude = (magnitude << 4) | static_cast<std::uint64_t>(d);
        }
        const auto v = static_cast<std::int64_t>(magnitude);
        // The digits are a bit pattern, so "$FFFFFFFFFFFFFFFF" gives -1, and a minus sign negates
        // in unsigned arithmetic: "-$1" is -1.
        value = negative ? static_cast<std::int64_t>(0ULL - magnitude) : v;
        return true;
    }
    // A negative number may reach 2^63, so "-9223372036854775808" is accepted while
    // "9223372036854775808" is not.
    const std::uint64_t limit = negative ? 9223372036854775808ULL : 9223372036854775807ULL;
    for (; i < n; ++i) {
        const char16_t u = text.at(i).unicode();
        if (u < '0' || u > '9')
            return false;
        const std::uint64_t d = u - '0';
        // Holds magnitude * 10 + d <= limit without overflowing: with the positive limit,
        // magnitude 922337203685477580 and digit 8 give (limit - 8) / 10 = 922337203685477579, so
        // the text fails.
        if (magnitude > (limit - d) / 10)
            return false;
        magnitude = magnitude * 10 + d;
    }
    value = negative ? static_cast<std::int64_t>(0ULL - magnitude) : static_cast<std::int64_t>(magnitude);
    return true;
}

bool TryStrToInt32(const QString& text, std::int32_t& value)
{
    std::int64_t v = 0;
    // The range is checked on the 64-bit value, so "$FFFFFFFF" (4294967295) fails here though it
    // is 32 bits of hex.
    if (!TryStrToInt64(text, v) || v < std::numeric_limits<std::int32_t>::min() ||
        v > std::numeric_limits<std::int32_t>::max())
        return false;
    value = static_cast<std::int32_t>(v);
    return true;
}

bool IsValidValue(const QString& text, int kind)
{
    // Empty or all-control text fails for every kind; an unknown kind also fails. The integer test
    // gets the untrimmed text, so trailing blanks still fail it.
    if (TrimControl(text).isEmpty())
        return false;
    std::int64_t ignored = 0;
    switch (kind) {
    case VkInteger:
        return TryStrToInt64(text, ignored);
    case VkDate:
        return isDate(text);
    case VkFloat:
        return isFloat(text);
    case VkDateTime:
        return isDateTime(text);
    case VkTime:
        return isTime(text);
    default:
        return false;
    }
}

bool IsPhoneNumber(const QString& text)
{
    const QString t = TrimControl(text);
    if (t.isEmpty() || t.contains(QLatin1Char('.')) || !IsValidValue(t, VkInteger))
        return false;
    // A mobile number starting with 1 must have exactly 11 characters; one starting with 0 has 9
    // to 12; anything else, such as "+86…", fails.
    if (t.at(0) == QLatin1Char('1'))
        return t.size() == 11;
    if (t.at(0) == QLatin1Char('0'))
        return t.size() >= 9 && t.size() <= 12;
    return false;
}

QString CleanSqlText(const QString& text)
{
    QString s = text;
    // Apostrophes are dropped rather than doubled, and "<" and ">" become U+300A and U+300B.
    s.remove(QLatin1Char('\''));
    s.replace(QLatin1Char('<'), QChar(0x300A));
    s.replace(QLatin1Char('>'), QChar(0x300B));
    return s;
}

QString QuoteSqlText(const QString& text)
{
    return QLatin1Char('\'') + CleanSqlText(text) + QLatin1Char('\'');
}

QString ByteToHex(std::uint8_t b)
{
    static const char digits[] = "0123456789ABCDEF";
    // High nibble first, upper case: 0xA5 gives "A5".
    const QChar pair[2] = {QLatin1Char(digits[b >> 4]), QLatin1Char(digits[b & 0x0F])};
    return QString(pair, 2);
}

QString BytesToHex(const QByteArray& bytes)
{
    return QString::fromLatin1(bytes.toHex().toUpper());
}

QByteArray HexToBytes(const QString& text)
{
    // A trailing odd character is ignored. The first pair that is not hex stops the loop but
    // leaves the length, so "41ZZ42" gives the bytes 0x41, 0, 0.
    QByteArray out(text.size() / 2, '\0');
    for (qsizetype i = 0; i < out.size(); ++i) {
        const int hi = HexDigitValue(text.at(2 * i));
        const int lo = HexDigitValue(text.at(2 * i + 1));
        if (hi < 0 || lo < 0)
            break;
        out[i] = static_cast<char>((hi << 4) | lo);
    }
    return out;
}

QString TextFromUtf8(QByteArrayView bytes)
{
    if (!bytes.startsWith(QByteArrayView("\xEF\xBB\xBF")))
        return QString::fromUtf8(bytes);
    QStringDecoder decoder(QStringDecoder::Utf8,
                           QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    return decoder.decode(bytes);
}

QString TextToUnicodeHex(const QString& text)
{
    QByteArray units;
    units.reserve(text.size() * 2);
    // Each UTF-16 unit is written low byte first, then in lower-case hex: "A" gives "4100".
    for (QChar c : text) {
        units.append(static_cast<char>(c.unicode() & 0xFF));
        units.append(static_cast<char>(c.unicode() >> 8));
    }
    return QString::fromLatin1(units.toHex());
}

QString Md5Hex(const QString& ansiText)
{
    // The text is hashed as its bytes in the ANSI code page, so the digest follows the configured
    // code page.
    return BytesToHex(QCryptographicHash::hash(ToAnsi(ansiText), QCryptographicHash::Md5));
}

QString Sha1Hex(const QByteArray& bytes, qsizetype length)
{
    // The length is clamped to 0 through the array's size: -1 hashes nothing, and a length beyond
    // the end hashes every byte.
    const qsizetype n = std::clamp<qsizetype>(length, 0, bytes.size());
    return BytesToHex(
        QCryptographicHash::hash(QByteArrayView(bytes.constData(), n), QCryptographicHash::Sha1));
}

QString BytesToBase64(const QByteArray& bytes, qsizetype length)
{
    const qsizetype n = std::clamp<qsizetype>(length, 0, bytes.size());
    return QString::fromLatin1(QByteArray(bytes.constData(), n).toBase64());
}

QByteArray Base64ToBytes(const QString& text, qsizetype length)
{
    if (length <= 0)
        return {};
    QByteArray out = QByteArray::fromBase64(text.toLatin1());
    // The decoded bytes are cut or zero-padded to exactly `length`.
    out.resize(length, '\0');
    return out;
}

QString WireTimeText(const QDateTime& at)
{
    // A format string writes ASCII digits whatever the locale.
    return at.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

namespace {

bool carriable(char16_t u)
{
    // Below 0x20 only tab, line feed and carriage return may travel.
    if (u < 0x20)
        return u == 0x09 || u == 0x0A || u == 0x0D;
    return u != 0xFFFE && u != 0xFFFF;
}

} // namespace

QString StripUncarriable(const QString& text)
{
    const qsizetype n = text.size();
    QString out;
    bool changed = false;
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text.at(i);
        // A surrogate pair travels whole; half of one cannot travel at all.
        const bool pair = c.isHighSurrogate() && i + 1 < n && text.at(i + 1).isLowSurrogate();
        const bool keep = pair || (!c.isSurrogate() && carriable(c.unicode()));
        // The copy starts only at the first character dropped; text with nothing to drop is
        // returned as it came.
        if (!keep && !changed) {
            out = text.left(i);
            changed = true;
        }
        if (keep && changed)
            out += text.mid(i, pair ? 2 : 1);
        // The low half of a kept pair is skipped, since it was appended with its high half.
        if (pair)
            ++i;
    }
    return changed ? out : text;
}
