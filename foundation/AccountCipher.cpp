/*
 * Turns account text into stored hexadecimal cipher text and back. The key text is folded into an
 * 8-byte DES key; the plain text is converted to the ANSI code page, zero-padded to whole 8-byte
 * blocks and enciphered block by block.
 */
#include "AccountCipher.h"

#include "AnsiCodec.h"
#include "Des.h"
#include "TextUtils.h"

QByteArray DesKeyFromText(const QString& keyText)
{
    QByteArray key(8, '\0');
    const QByteArray bytes = ToAnsi(keyText);
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        // A 0-based index i lands in slot (i + 1) mod 8, so the text "AB" puts 65 in slot 1 and 66
        // in slot 2, and the ninth byte adds onto slot 1 again.
        const qsizetype slot = (i + 1) % 8;
        key[slot] =
            static_cast<char>(static_cast<unsigned char>(key[slot]) + static_cast<unsigned char>(bytes[i]));
    }
    return key;
}

QString EncryptHexText(const QString& plain, const QString& keyText)
{
    QByteArray data = ToAnsi(plain);
    // Empty text still gives one block of zeros, which is 16 digits; 9 bytes give 2 blocks.
    const qsizetype blocks = std::max<qsizetype>(1, (data.size() + 7) / 8);
    data.resize(blocks * 8, '\0');
    return BytesToHex(DesEcbEncrypt(DesKeyFromText(keyText), data));
}

QString DecryptHexText(const QString& hexText, const QString& keyText)
{
    QByteArray data;
    data.reserve(hexText.size() / 2 + 8);
    for (qsizetype i = 0; i < hexText.size(); i += 2) {
        const int hi = HexDigitValue(hexText.at(i));
        if (hi < 0)
            return {};
        if (i + 1 == hexText.size()) {
            // A last single digit forms a byte by itself.
            data.append(static_cast<char>(hi));
            break;
        }
        const int lo = HexDigitValue(hexText.at(i + 1));
        if (lo < 0)
            return {};
        data.append(static_cast<char>((hi << 4) | lo));
    }
    if (data.isEmpty())
        return {};
    // Input shorter than a whole block is zero-padded before it is deciphered.
    data.resize((data.size() + 7) / 8 * 8, '\0');
    QByteArray plain = DesEcbDecrypt(DesKeyFromText(keyText), data);
    // The text ends at the first zero byte. This removes the padding, and it also cuts the text at
    // any zero byte inside it.
    const qsizetype zero = plain.indexOf('\0');
    if (zero >= 0)
        plain.truncate(zero);
    return FromAnsi(plain);
}
