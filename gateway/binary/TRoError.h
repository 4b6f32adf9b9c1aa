#pragma once
// Errors of the binary channel: unreadable or oversized bytes, and exceptions raised by the remote server.

#include <QString>

#include <stdexcept>

// Raised for anything the codec, the framing or the transport cannot carry: truncated or malformed
// messages, limits exceeded, undecipherable answers, failed transports.
class TRoError : public std::runtime_error
{
public:
    explicit TRoError(const QString& message) : std::runtime_error(message.toStdString()), message_(message)
    {
    }

    const QString& message() const { return message_; }

private:
    QString message_;
};

// An exception message sent by the server: its exception class name and its message text.
class TRoRemoteError : public TRoError
{
public:
    TRoRemoteError(const QString& className, const QString& message)
        : TRoError(message), className_(className)
    {
    }

    const QString& className() const { return className_; }

private:
    QString className_;
};

// An answer came to a request the gateway received, and it cannot be read (cut short, garbled, in another
// framing): what the gateway did with the request is not known.
class TRoAnswerError : public TRoError
{
public:
    explicit TRoAnswerError(const QString& message) : TRoError(message) {}
};

// No answer came: the gateway could not be reached, the connection broke or the call timed out.
class TRoTransportError : public TRoError
{
public:
    explicit TRoTransportError(const QString& message, bool requestSent = false)
        : TRoError(message), requestSent_(requestSent)
    {
    }

    // Whether any of the request had gone out when the call failed (see TGatewayError::requestSent).
    bool requestSent() const { return requestSent_; }

private:
    bool requestSent_;
};
