#pragma once
// Text helpers shared by both programs: number tests, SQL text cleaning, hex, digests and Base64.

#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>
#include <QString>
#include <cstdint>

// Value of one hexadecimal digit of either letter case, or -1.
int HexDigitValue(QChar c);

// Removes white space and control characters (every character up to U+0020) from both ends.
QString TrimControl(const QString& text);

// A signed 64-bit integer in the classic form: optional leading blanks, optional sign, then decimal
// digits, or hexadecimal digits after "$", "x" or "0x"; nothing may follow.
bool TryStrToInt64(const QString& text, std::int64_t& value);
// As TryStrToInt64, and the value must fit in 32 bits.
bool TryStrToInt32(const QString& text, std::int32_t& value);

// Kinds of IsValidValue.
enum ValueKind : int
{
    VkInteger = 1,
    VkDate = 2,
    VkFloat = 3,
    VkDateTime = 4,
    VkTime = 5,
};

bool IsValidValue(const QString& text, int kind);
bool IsPhoneNumber(const QString& text);

// Apostrophes removed, "<" and ">" turned into "《" and "》", wrapped in single quotes.
QString QuoteSqlText(const QString& text);
// QuoteSqlText without the quotes around it: the value a quoted literal would store.
QString CleanSqlText(const QString& text);

// UTF-8 bytes as text, every character kept. QString::fromUtf8 (and with it QString::fromStdString) and
// a QStringDecoder without ConvertInitialBom take an initial U+FEFF for a byte-order mark and drop it;
// in a message it is the text's own first character. Invalid sequences become U+FFFD.
QString TextFromUtf8(QByteArrayView bytes);

QString ByteToHex(std::uint8_t b);
QString BytesToHex(const QByteArray& bytes);
QByteArray HexToBytes(const QString& text);
QString TextToUnicodeHex(const QString& text);

QString Md5Hex(const QString& ansiText);
QString Sha1Hex(const QByteArray& bytes, qsizetype length);
QString BytesToBase64(const QByteArray& bytes, qsizetype length);
QByteArray Base64ToBytes(const QString& text, qsizetype length);

// The one form of a date-time that this system writes for the gateway, whatever the locale:
// "yyyy-MM-dd HH:mm:ss" in local time.
QString WireTimeText(const QDateTime& at);

// `text` without the characters that XML 1.0 cannot carry: the controls below U+0020 other than tab,
// line feed and carriage return (NUL among them), unpaired surrogates, U+FFFE and U+FFFF. Texts are
// cleaned this way for every transport, so that one row reaches the gateway alike over each.
QString StripUncarriable(const QString& text);
