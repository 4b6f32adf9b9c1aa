#pragma once
// Faults injected into the sandbox's answers through its admin interface, so clients can be tried
// against a slow, failing or broken gateway.

#include <QString>

#include <mutex>
#include <optional>

struct TSandboxFault
{
    enum class Kind
    {
        Delay,     // wait `delayMs`, then answer normally
        Http500,   // HTTP 500 with an HTML page
        SoapFault, // HTTP 500 with a SOAP fault of the request's version, text `text`
        Refusal,   // a normal answer whose result is `text`
        Malformed, // HTTP 200 with `text` as the raw body (default: a truncated envelope)
        Drop,      // the connection closes in the middle of the answer
    };
    Kind kind = Kind::Delay;
    QString operation; // empty: every SOAP operation; "WSDL": the service descriptions
    int count = 0;     // how many answers it spoils; 0: until cleared
    int after = 0;     // how many of the answers it would spoil it lets through first
    int delayMs = 0;
    QString text;

    static std::optional<Kind> KindFromName(const QString& name);
};

class TSandboxFaults
{
public:
    void set(const TSandboxFault& fault);
    void clear();
    // The fault for this answer, if any; counts it down.
    std::optional<TSandboxFault> take(const QString& operation);

private:
    std::mutex lock_;
    std::optional<TSandboxFault> fault_;
};
