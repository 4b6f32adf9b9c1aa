/*
 * Packs binary messages for the gateway and unpacks its answers under a framing chosen by name. A
 * framing is a packing step (zlib, length-prefixed zlib or raw) followed by optional single-DES
 * encryption in one of four modes, with a key derived from text. create parses a name such as
 * "hex-cbc-len" into key kind, mode and packing, and derives the key and the initial feedback.
 * encode packs and then enciphers; decode deciphers and then recognises the result by its leading
 * bytes. candidateNames lists names that a caller can try in turn.
 */
#include "TBinFraming.h"

#include "AnsiCodec.h"
#include "TRipemd256.h"
#include "TRoError.h"
#include "TZlib.h"

// Single DES is only in OpenSSL's legacy provider; its block functions work without a provider.
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/des.h>

#include <QtEndian>

#include <cstring>

namespace {

// create casts the index it finds in these tables straight to Key or Mode, so their order must
// follow those enums. Index 0 of ModeNames is empty, so no name selects Mode::None.
const char* const KeyNames[] = {"ripemd", "hex", "ascii", "utf16"};
const char* const ModeNames[] = {"", "cts", "ecb", "cbc", "cfb8"};

class Block
{
public:
    // Only the first eight bytes of the key are used; deriveKey always supplies exactly eight. The
    // unchecked setter accepts the key whatever its parity bits.
    explicit Block(const QByteArray& key)
    {
        DES_cblock k;
        std::memcpy(k, key.constData(), 8);
        DES_set_key_unchecked(&k, &schedule_);
    }
    void run(const unsigned char* in, unsigned char* out, bool encrypt) const
    {
        DES_cblock a;
        DES_cblock b;
        std::memcpy(a, in, 8);
        // Encryption does not change the schedule; the cast only fits the non-const parameter of
        // the OpenSSL call.
        DES_ecb_encrypt(&a, &b, const_cast<DES_key_schedule*>(&schedule_),
                        encrypt ? DES_ENCRYPT : DES_DECRYPT);
        std::memcpy(out, b, 8);
    }

private:
    DES_key_schedule schedule_;
};

// Every kind is cut or zero-padded to eight bytes. For example, Hex "0102" gives 01 02 and six
// zeros, and a 32-byte hash keeps its first eight bytes.
QByteArray deriveKey(TBinFraming::Key kind, const QString& text)
{
    QByteArray bytes;
    switch (kind) {
    case TBinFraming::Key::Ripemd256:
        bytes = TRipemd256::hash(ToAnsi(text));
        break;
    case TBinFraming::Key::Hex:
        // fromHex skips characters that are not hex digits instead of reporting them.
        bytes = QByteArray::fromHex(text.trimmed().toLatin1());
        break;
    case TBinFraming::Key::Ascii:
        bytes = ToAnsi(text);
        break;
    case TBinFraming::Key::Utf16:
        // Each UTF-16 code unit is written low byte first, so "AB" gives 41 00 42 00, which the
        // final step pads with four zeros.
        for (QChar c : text) {
            bytes.append(static_cast<char>(c.unicode() & 0xFF));
            bytes.append(static_cast<char>(c.unicode() >> 8));
        }
        break;
    }
    return bytes.left(8).leftJustified(8, '\0');
}

unsigned char* u(QByteArray& b)
{
    return reinterpret_cast<unsigned char*>(b.data());
}

const unsigned char* u(const QByteArray& b)
{
    return reinterpret_cast<const unsigned char*>(b.constData());
}

QByteArray pad(const QByteArray& data)
{
    // Padding always adds 1 to 8 bytes, each holding the count. For example, 13 bytes gain three
    // 0x03 bytes, and 16 bytes gain a whole block of 0x08.
    const int n = 8 - static_cast<int>(data.size() % 8);
    return data + QByteArray(n, static_cast<char>(n));
}

QByteArray unpad(const QByteArray& data)
{
    if (data.isEmpty())
        return data;
    // If the last byte is outside 1..8, or the tail is not n bytes all equal to n, the data is
    // returned as is. An answer with bad padding therefore passes through unchanged.
    const int n = static_cast<unsigned char>(data.back());
    if (n < 1 || n > 8 || n > data.size())
        return data;
    for (qsizetype i = data.size() - n; i < data.size(); ++i)
        if (static_cast<unsigned char>(data[i]) != n)
            return data;
    return data.left(data.size() - n);
}

} // namespace

QStringList TBinFraming::candidateNames()
{
    // The dec3 variants come first. The loop leaves out ripemd-cts because dec3 already stands for
    // it, and zlib and plain come last.
    QStringList names = {QStringLiteral("dec3"), QStringLiteral("dec3-len"), QStringLiteral("dec3-raw")};
    for (const char* key : {"hex", "ascii", "utf16", "ripemd"})
        for (const char* mode : {"ecb", "cbc", "cfb8", "cts"})
            if (QLatin1String(key) != QLatin1String("ripemd") || QLatin1String(mode) != QLatin1String("cts"))
                names.append(QStringLiteral("%1-%2").arg(QLatin1String(key), QLatin1String(mode)));
    names << QStringLiteral("zlib") << QStringLiteral("plain");
    return names;
}

std::optional<TBinFraming> TBinFraming::create(const QString& name, const QString& keyText)
{
    TBinFraming f;
    f.name_ = name.trimmed().toLower();
    // A leading "dec3" expands to ripemd and cts and keeps any suffix, so "dec3-len" becomes
    // ripemd-cts-len.
    QStringList parts = f.name_.split(QLatin1Char('-'));
    if (parts.first() == QLatin1String("dec3"))
        parts = QStringList{QStringLiteral("ripemd"), QStringLiteral("cts")} + parts.mid(1);
    // Only the bare names zlib and plain skip encryption; they leave key, mode and feedback at
    // their defaults.
    if (parts.size() == 1 && (parts[0] == QLatin1String("zlib") || parts[0] == QLatin1String("plain"))) {
        f.packing_ = parts[0] == QLatin1String("zlib") ? Packing::Zlib : Packing::Raw;
        return f;
    }
    if (parts.size() < 2 || parts.size() > 3)
        return std::nullopt;
    int key = -1;
    // Matching is exact, but name_ was already lowered, so "HEX-CBC" is accepted as hex-cbc.
    for (int i = 0; i < 4; ++i)
        if (parts[0] == QLatin1String(KeyNames[i]))
            key = i;
    int mode = -1;
    for (int i = 1; i < 5; ++i)
        if (parts[1] == QLatin1String(ModeNames[i]))
            mode = i;
    if (key < 0 || mode < 0)
        return std::nullopt;
    // A third part selects the packing; with only two parts, packing_ keeps its default.
    if (parts.size() == 3) {
        if (parts[2] == QLatin1String("len"))
            f.packing_ = Packing::LengthZlib;
        else if (parts[2] == QLatin1String("raw"))
            f.packing_ = Packing::Raw;
        else
            return std::nullopt;
    }
    f.mode_ = static_cast<Mode>(mode);
    f.key_ = deriveKey(static_cast<Key>(key), keyText);
    // DEC builds its initial feedback by enciphering eight 0xFF bytes; the OpenSSL-style guesses use zeros.
    f.iv_ = QByteArray(8, '\0');
    // The enciphered-ones feedback applies to any ripemd key and to any cts mode. So ripemd-cbc
    // starts from it, while hex-cbc starts from zeros.
    if (key == static_cast<int>(Key::Ripemd256) || f.mode_ == Mode::Cts) {
        const QByteArray ones(8, '\xFF');
        Block(f.key_).run(u(ones), u(f.iv_), true);
    }
    return f;
}

QByteArray TBinFraming::encipher(const QByteArray& plain) const
{
    if (mode_ == Mode::None)
        return plain;
    const Block des(key_);
    // Only ECB and CBC pad to whole blocks. CTS and CFB8 keep the input length, so their output is
    // exactly as long as the plaintext.
    QByteArray in = (mode_ == Mode::Ecb || mode_ == Mode::Cbc) ? pad(plain) : plain;
    QByteArray out(in.size(), '\0');
    QByteArray feedback = iv_;
    unsigned char tmp[8];
    const qsizetype whole = in.size() / 8 * 8;
    switch (mode_) {
    // Each whole block is XORed with the feedback before encryption, and its ciphertext is then
    // XORed into the feedback. A tail shorter than eight bytes is XORed with the enciphered
    // feedback, so 13 bytes give one chained block plus five stream bytes.
    case Mode::Cts:
        for (qsizetype i = 0; i < whole; i += 8) {
            for (int k = 0; k < 8; ++k)
                tmp[k] = u(in)[i + k] ^ u(feedback)[k];
            des.run(tmp, u(out) + i, true);
            for (int k = 0; k < 8; ++k)
                u(feedback)[k] ^= u(out)[i + k];
        }
        if (whole < in.size()) {
            des.run(u(feedback), tmp, true);
            for (qsizetype i = whole; i < in.size(); ++i)
                u(out)[i] = u(in)[i] ^ tmp[i - whole];
        }
        break;
    case Mode::Ecb:
        for (qsizetype i = 0; i < whole; i += 8)
            des.run(u(in) + i, u(out) + i, true);
        break;
    case Mode::Cbc:
        for (qsizetype i = 0; i < whole; i += 8) {
            for (int k = 0; k < 8; ++k)
                tmp[k] = u(in)[i + k] ^ u(feedback)[k];
            des.run(tmp, u(out) + i, true);
            // Unlike Cts, CBC replaces the feedback with the last ciphertext block instead of
            // accumulating into it.
            std::memcpy(u(feedback), u(out) + i, 8);
        }
        break;
    case Mode::Cfb8:
        // The feedback is enciphered once per byte and its first byte is the keystream. Each
        // ciphertext byte is then shifted into the register from the right.
        for (qsizetype i = 0; i < in.size(); ++i) {
            des.run(u(feedback), tmp, true);
            u(out)[i] = u(in)[i] ^ tmp[0];
            std::memmove(u(feedback), u(feedback) + 1, 7);
            u(feedback)[7] = u(out)[i];
        }
        break;
    case Mode::None:
        break;
    }
    return out;
}

QByteArray TBinFraming::decipher(const QByteArray& data) const
{
    if (mode_ == Mode::None)
        return data;
    // Only the padded modes need whole blocks; Cts and Cfb8 accept any length.
    if ((mode_ == Mode::Ecb || mode_ == Mode::Cbc) && data.size() % 8 != 0)
        throw TRoError(QStringLiteral("cannot decipher the gateway's answer with the framing \"%1\": "
                                      "%2 bytes are not whole blocks")
                           .arg(name_)
                           .arg(data.size()));
    const Block des(key_);
    QByteArray out(data.size(), '\0');
    QByteArray feedback = iv_;
    unsigned char tmp[8];
    const qsizetype whole = data.size() / 8 * 8;
    switch (mode_) {
    case Mode::Cts:
        for (qsizetype i = 0; i < whole; i += 8) {
            des.run(u(data) + i, tmp, false);
            for (int k = 0; k < 8; ++k) {
                u(out)[i + k] = tmp[k] ^ u(feedback)[k];
                // The feedback takes in the ciphertext byte, as in encipher, so both directions
                // keep the same register.
                u(feedback)[k] ^= u(data)[i + k];
            }
        }
        if (whole < data.size()) {
            // The tail comes from enciphering the feedback, not deciphering it, exactly as
            // encipher produced it.
            des.run(u(feedback), tmp, true);
            for (qsizetype i = whole; i < data.size(); ++i)
                u(out)[i] = u(data)[i] ^ tmp[i - whole];
        }
        return out;
    case Mode::Ecb:
        for (qsizetype i = 0; i < whole; i += 8)
            des.run(u(data) + i, u(out) + i, false);
        // unpad keeps the data when the padding does not check, so a wrong key is caught in decode
        // rather than here.
        return unpad(out);
    case Mode::Cbc:
        for (qsizetype i = 0; i < whole; i += 8) {
            des.run(u(data) + i, tmp, false);
            for (int k = 0; k < 8; ++k)
                u(out)[i + k] = tmp[k] ^ u(feedback)[k];
            std::memcpy(u(feedback), u(data) + i, 8);
        }
        return unpad(out);
    case Mode::Cfb8:
        for (qsizetype i = 0; i < data.size(); ++i) {
            des.run(u(feedback), tmp, true);
            u(out)[i] = u(data)[i] ^ tmp[0];
            std::memmove(u(feedback), u(feedback) + 1, 7);
            u(feedback)[7] = u(data)[i];
        }
        return out;
    case Mode::None:
        break;
    }
    return out;
}

QByteArray TBinFraming::encode(const QByteArray& message) const
{
    QByteArray packed;
    switch (packing_) {
    case Packing::Zlib:
        packed = TZlib::deflate(message);
        break;
    case Packing::LengthZlib: {
        char size[4];
        // LengthZlib prefixes the uncompressed size as four little-endian bytes; a 300-byte
        // message gives 2C 01 00 00.
        qToLittleEndian(static_cast<quint32>(message.size()), size);
        packed = QByteArray(size, 4) + TZlib::deflate(message);
        break;
    }
    case Packing::Raw:
        packed = message;
        break;
    }
    return encipher(packed);
}

QByteArray TBinFraming::decode(const QByteArray& wire, qint64 limit) const
{
    const QByteArray plain = decipher(wire);
    // A plaintext starting with "RO10" is returned as is once its size is checked. Otherwise, a
    // zlib header at offset 0 or at offset 4 selects inflation, whatever packing this framing was
    // created with, and the length prefix is skipped unread.
    if (plain.startsWith("RO10")) {
        if (plain.size() > limit)
            throw TRoError(QStringLiteral("binary message larger than %1 bytes").arg(limit));
        return plain;
    }
    if (TZlib::looksLikeHeader(plain))
        return TZlib::inflate(plain, limit);
    if (TZlib::looksLikeHeader(plain, 4))
        return TZlib::inflate(plain.mid(4), limit);
    // No known start after deciphering means this key or framing does not fit; the TRoError names
    // the framing that was tried.
    throw TRoError(QStringLiteral("cannot decipher the gateway's answer with the framing \"%1\" "
                                  "(wrong key or framing)")
                       .arg(name_));
}
