/*
 * Builds and parses the binary message: a 28-byte header (signature, flags, type, five zero bytes,
 * client GUID) followed by the body. Requests and responses start their body with the interface
 * and message names; exceptions start it with a class name and a text. start and finish bracket
 * the caller's parameter writes, and read checks the header, inflates a compressed body and leaves
 * the reader at the first parameter.
 */
#include "TBinMessage.h"

#include "AnsiCodec.h"
#include "TRoError.h"
#include "TZlib.h"

namespace {

const QByteArray Magic("RO107");

} // namespace

TRoWriter TBinMessage::start(const QString& interfaceName, const QString& messageName) const
{
    TRoWriter w(variantText);
    w.writeAnsiString(interfaceName.toLatin1());
    w.writeAnsiString(messageName.toLatin1());
    return w;
}

QByteArray TBinMessage::header(std::uint8_t type, std::uint8_t flags, const QUuid& id) const
{
    TRoWriter w;
    w.writeRaw(Magic);
    w.writeUInt8(flags);
    w.writeUInt8(type);
    // These are bytes 7 to 11, after the 5-byte signature, flags at 5 and type at 6, so the GUID
    // starts at offset 12 and ends at 28, which is HeaderSize.
    w.writeRaw(QByteArray(5, '\0')); // reserved bytes and the 16-bit user data
    w.writeGuid(id);
    return w.data();
}

QByteArray TBinMessage::finish(const TRoWriter& body, const QUuid& id) const
{
    // The body is packed only with compress on and at least minSizeForCompression bytes: at the
    // default 4096, a 4096-byte body is deflated and a 4095-byte one goes as is.
    const bool packed = compress && body.data().size() >= minSizeForCompression;
    QByteArray out = header(Message, packed ? FlagCompressed : 0, id);
    out.append(packed ? TZlib::deflate(body.data()) : body.data());
    return out;
}

QByteArray TBinMessage::exception(const QString& className, const QString& message, const QUuid& id) const
{
    TRoWriter w;
    w.writeAnsiString(ToAnsi(className));
    w.writeAnsiString(ToAnsi(message));
    QByteArray out = header(Exception, 0, id);
    out.append(w.data());
    return out;
}

TRoIncoming TBinMessage::read(const QByteArray& bytes) const
{
    if (bytes.size() < HeaderSize)
        throw TRoError(
            QStringLiteral("binary message: %1 bytes are shorter than its header").arg(bytes.size()));
    if (!bytes.startsWith(Magic))
        throw TRoError(QStringLiteral("binary message: wrong signature %1")
                           .arg(QString::fromLatin1(bytes.left(5).toHex(' ').toUpper())));
    const auto flags = static_cast<std::uint8_t>(bytes[5]);
    const auto type = static_cast<std::uint8_t>(bytes[6]);
    TRoIncoming in;
    in.clientId = TRoReader(bytes, 12).readGuid();
    QByteArray body = bytes.mid(HeaderSize);
    // The limit applies to the inflated size, so a small compressed body cannot unfold past
    // maxMessageSize.
    if (flags & FlagCompressed)
        body = TZlib::inflate(body, maxMessageSize);
    else if (body.size() > maxMessageSize)
        throw TRoError(QStringLiteral("binary message larger than %1 bytes").arg(maxMessageSize));
    TRoReader r(body);
    if (type == Exception) {
        const QString className = FromAnsi(r.readAnsiString());
        const QString message = FromAnsi(r.readAnsiString());
        throw TRoRemoteError(className, message);
    }
    if (type != Message)
        throw TRoError(QStringLiteral("binary message: unexpected message type %1").arg(type));
    in.interfaceName = QString::fromLatin1(r.readAnsiString());
    in.messageName = QString::fromLatin1(r.readAnsiString());
    in.body = r;
    return in;
}
