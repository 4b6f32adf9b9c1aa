#pragma once
// Envelopes of the two SOAP bindings the gateway speaks, and the reader of their answers.

#include <QByteArray>
#include <QList>
#include <QString>

enum class TSoapVersion
{
    Soap11,
    Soap12
};

// One argument of a call: element name, text value, and whether it travels as an xsd:int.
struct TSoapArg
{
    QString name;
    QString value;
    bool isInt = false;
};

inline constexpr const char* SoapEnvelope11 = "http://schemas.xmlsoap.org/soap/envelope/";
inline constexpr const char* SoapEnvelope12 = "http://www.w3.org/2003/05/soap-envelope";
inline constexpr const char* SoapEncoding = "http://schemas.xmlsoap.org/soap/encoding/";

// Text content escaped as an ASP.NET service writes it; a carriage return survives as &#xD;.
QString XmlEscape(const QString& text);

// SOAP 1.1 rpc/encoded request: <tns:op> with one xsi-typed element per argument.
QByteArray BuildRpcEncodedRequest(const QString& ns, const QString& operation, const QList<TSoapArg>& args);
// SOAP 1.2 document/literal request: <op xmlns="ns"> with one element per argument.
QByteArray BuildDocLiteralRequest(const QString& ns, const QString& operation, const QList<TSoapArg>& args);
// The same body in a SOAP 1.1 envelope (the web service's SOAP 1.1 port; the sandbox and tests use it).
QByteArray BuildDocLiteral11Request(const QString& ns, const QString& operation, const QList<TSoapArg>& args);

// What a SOAP answer holds: a fault, or the response element's first child as text.
struct TSoapReply
{
    bool isFault = false;
    QString faultCode;
    QString faultText;
    QString responseName; // local name of the response element
    QString result;       // text of its first child element; empty when absent or xsi:nil
    bool hasResult = false;
};

// Reads a SOAP 1.1 or 1.2 envelope. Throws TGatewayError (Kind::Answer) for anything that is not a
// complete, well-formed envelope; a DTD is refused, so no entity is ever expanded or fetched.
TSoapReply ReadSoapReply(const QByteArray& xml);

// Attributes one element of an answer may carry. The XML reader's work grows with the square of an
// element's attributes (about a minute for 200,000), so an answer with more is refused at once, in a
// single pass over its bytes.
inline constexpr int MaxXmlAttributes = 1000;
// Throws TGatewayError (Kind::Answer) when an element of `xml` has more than MaxXmlAttributes attributes.
void CheckXmlAttributeCounts(const QByteArray& xml);

// The parsed request of a SOAP call, as a server reads it (the sandbox).
struct TSoapRequest
{
    TSoapVersion version = TSoapVersion::Soap11;
    QString operation;    // local name of the Body's first element
    QString operationNs;  // its namespace
    QList<TSoapArg> args; // child elements in order (isInt from xsi:type="xsd:int")
};

// Throws TGatewayError (Kind::Answer) when the request is not a well-formed envelope.
TSoapRequest ReadSoapRequest(const QByteArray& xml);

// Answer envelopes as an ASP.NET service writes them.
QByteArray BuildRpcEncodedResponse(const QString& ns, const QString& operation, const QString& result);
QByteArray BuildDocLiteralResponse(TSoapVersion version, const QString& ns, const QString& operation,
                                   const QString& result);
// faultCode: "Client"/"Server" for SOAP 1.1, "Sender"/"Receiver" for SOAP 1.2.
QByteArray BuildFaultResponse(TSoapVersion version, const QString& faultCode, const QString& text);

// The first line of a fault text, trimmed: the services add stack traces after it.
QString FaultSummary(const QString& text);
