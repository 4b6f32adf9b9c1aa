#pragma once
// The binary message: its 28-byte header, the interface and message names, message-level zlib, exceptions.

#include "TRoReader.h"
#include "TRoWriter.h"

#include <QByteArray>
#include <QString>
#include <QUuid>

#include <cstdint>

// One decoded request or response, its reader placed at the first parameter.
struct TRoIncoming
{
    QUuid clientId;
    QString interfaceName;
    QString messageName;
    TRoReader body{QByteArray()};
};

// Settings of one message object (the data module's BinMsg1). It keeps no per-call state, so one object
// serves every call of its data module.
class TBinMessage
{
public:
    enum Type : std::uint8_t
    {
        Message = 0,
        Exception = 1,
        Event = 2,
        Poll = 0x80,
        PollResponse = 0x81
    };
    static constexpr int HeaderSize = 28;
    static constexpr std::uint8_t FlagCompressed = 0x01;

    QUuid clientId = QUuid::createUuid();
    // Our own compression; the client leaves it off because the channel compresses, but accepts it.
    bool compress = false;
    int minSizeForCompression = 4096;
    // Largest message accepted after decompression.
    qint64 maxMessageSize = 64 * 1024 * 1024;
    TRoWriter::VariantText variantText = TRoWriter::VariantText::Utf8;

    // A writer holding the interface and message names; the caller appends the parameters.
    TRoWriter start(const QString& interfaceName, const QString& messageName) const;
    // Header plus body, compressed when `compress` is on and the body is large enough.
    QByteArray finish(const TRoWriter& body, const QUuid& clientId) const;
    QByteArray finish(const TRoWriter& body) const { return finish(body, clientId); }
    QByteArray exception(const QString& className, const QString& message, const QUuid& clientId) const;

    // Decodes a request or response. An exception message is raised as TRoRemoteError; anything
    // malformed, or a type other than request/response, as TRoError.
    TRoIncoming read(const QByteArray& bytes) const;

private:
    QByteArray header(std::uint8_t type, std::uint8_t flags, const QUuid& id) const;
};
