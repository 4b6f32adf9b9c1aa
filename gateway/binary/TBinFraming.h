#pragma once
// The binary channel's compression and DES framing of whole messages, chosen by name (setting BinFraming).

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

// How the gateway frames its messages is not publicly documented, so the candidates live side by side:
// "dec3" (the default) is the DEC 3.x reading of the channel, the others vary the key, mode and packing.
// Names: "dec3", "dec3-len", "dec3-raw", "<key>-<mode>[-len|-raw]" with key ripemd, hex, ascii or utf16 and
// mode cts, ecb, cbc or cfb8, and "zlib" and "plain" without a cipher. See PROTOCOL.md.
class TBinFraming
{
public:
    enum class Key
    {
        Ripemd256,
        Hex,
        Ascii,
        Utf16
    };
    enum class Mode
    {
        None,
        Cts,
        Ecb,
        Cbc,
        Cfb8
    };
    enum class Packing
    {
        Zlib,
        LengthZlib,
        Raw
    };

    static constexpr const char* DefaultName = "dec3";

    // Every candidate, the default first; the probe tries them in this order.
    static QStringList candidateNames();
    // The framing of that name (letter case ignored) with the key text, or nothing for an unknown name.
    static std::optional<TBinFraming> create(const QString& name, const QString& keyText);

    QString name() const { return name_; }
    QByteArray desKey() const { return key_; }
    QByteArray iv() const { return iv_; }

    // Compresses, then enciphers one whole message.
    QByteArray encode(const QByteArray& message) const;
    // Deciphers, then decompresses (whatever packing the bytes show: a zlib stream, a zlib stream after a
    // 4-byte length, or a bare message). Throws TRoError when the result is not a message, which is how
    // a wrong key or framing shows, or when it would pass `limit` bytes.
    QByteArray decode(const QByteArray& wire, qint64 limit) const;

private:
    TBinFraming() = default;
    QByteArray encipher(const QByteArray& plain) const;
    QByteArray decipher(const QByteArray& data) const;

    QString name_;
    Mode mode_ = Mode::None;
    Packing packing_ = Packing::Zlib;
    QByteArray key_;
    QByteArray iv_;
};
