#pragma once
// The one exception of the gateway client: transport failures, HTTP errors, SOAP faults and unreadable
// answers. Callers turn it into "Err:" + message or show the message.

#include <QString>

#include <stdexcept>

class TGatewayError : public std::runtime_error
{
public:
    enum class Kind
    {
        Transport, // no answer: unreachable, timed out, dropped, too large
        Http,      // an HTTP status other than success without a SOAP fault
        Fault,     // a SOAP fault sent by the service
        Answer,    // an answer that is not the expected XML
    };

    TGatewayError(Kind kind, const QString& message, bool requestSent = false)
        : std::runtime_error(message.toStdString()), kind_(kind), message_(message), requestSent_(requestSent)
    {
    }

    Kind kind() const { return kind_; }
    const QString& message() const { return message_; }
    // For a transport failure: whether any of the request had gone out when it failed. A call that
    // failed before (no connection) did nothing at the gateway; one that failed after (timed out,
    // dropped while waiting for the answer) may have done its work there. For an unreadable answer:
    // whether it was the answer to the call itself (and not, say, to the description fetched first),
    // so that the call may have done its work.
    bool requestSent() const { return requestSent_; }

private:
    Kind kind_;
    QString message_;
    bool requestSent_;
};
