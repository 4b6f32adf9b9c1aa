/*
 * Writes SOAP envelopes as text and reads them back. Requests take three shapes: SOAP 1.1
 * rpc/encoded with an xsi:type on every argument, and document/literal in SOAP 1.2 or 1.1. Answers
 * take the matching shapes, plus faults. All of these are assembled by string formatting, with
 * XmlEscape applied to values, and returned as UTF-8. The two readers first scan the raw bytes
 * with CheckXmlAttributeCounts. They then walk a QXmlStreamReader, tracking element depth, and go
 * through nextToken and checkReader so that every refusal or parse error becomes a TGatewayError
 * of kind Answer.
 */
#include "SoapXml.h"

#include "TGatewayError.h"

#include <QXmlStreamReader>

#include <algorithm>
#include <cstring>

namespace {

const QString xmlDecl = QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>");
const QString xsiNs = QStringLiteral("http://www.w3.org/2001/XMLSchema-instance");
const QString xsdNs = QStringLiteral("http://www.w3.org/2001/XMLSchema");

// Any version other than Soap11 maps to the SOAP 1.2 namespace.
QString envelopeNs(TSoapVersion v)
{
    return QString::fromLatin1(v == TSoapVersion::Soap11 ? SoapEnvelope11 : SoapEnvelope12);
}

// [[noreturn]] lets callers use it as the last step of a branch with nothing after it.
[[noreturn]] void answerError(const QString& what)
{
    throw TGatewayError(TGatewayError::Kind::Answer, what);
}

void checkReader(const QXmlStreamReader& r)
{
    if (r.hasError())
        answerError(QStringLiteral("malformed XML (%1 at line %2, column %3)")
                        .arg(r.errorString())
                        .arg(r.lineNumber())
                        .arg(r.columnNumber()));
}

// Reads the next token and refuses what could make the parser reach outside the document.
QXmlStreamReader::TokenType nextToken(QXmlStreamReader& r)
{
    const auto t = r.readNext();
    // Rejecting the DTD token stops the walk before any declaration in it could be used for the
    // rest of the document.
    if (t == QXmlStreamReader::DTD)
        answerError(QStringLiteral("XML with a document type declaration is not accepted"));
    if (t == QXmlStreamReader::EntityReference)
        answerError(QStringLiteral("XML with an unresolved entity reference is not accepted"));
    return t;
}

// Both SOAP versions are accepted; the caller remembers which one was used.
bool isEnvelopeNs(QStringView ns)
{
    return ns == QLatin1String(SoapEnvelope11) || ns == QLatin1String(SoapEnvelope12);
}

// ErrorOnUnexpectedElement makes a child element inside the text a reader error, and checkReader
// turns that into an exception. Afterwards the reader stands on the element's end tag, so the main
// loop never sees that tag and the caller must lower its depth itself.
QString elementText(QXmlStreamReader& r)
{
    const QString text = r.readElementText(QXmlStreamReader::ErrorOnUnexpectedElement);
    checkReader(r);
    return text;
}

// Names are written as given and must already be valid XML names; only values are escaped. For
// example, {Pwd, "a&b"} typed gives <Pwd xsi:type="xsd:string">a&amp;b</Pwd>.
QString argsXml(const QList<TSoapArg>& args, bool typed)
{
    QString out;
    for (const TSoapArg& a : args) {
        out += QLatin1Char('<') + a.name;
        if (typed)
            out += a.isInt ? QStringLiteral(" xsi:type=\"xsd:int\"")
                           : QStringLiteral(" xsi:type=\"xsd:string\"");
        out += QLatin1Char('>') + XmlEscape(a.value) + QStringLiteral("</") + a.name + QLatin1Char('>');
    }
    return out;
}

// prefix qualifies Envelope and Body, and element is placed in the default namespace ns.
QByteArray docLiteral(TSoapVersion v, const QString& prefix, const QString& ns, const QString& element,
                      const QString& inner, bool requestStyle)
{
    // Requests follow the examples the clients must match; answers follow what the service writes.
    QString s = xmlDecl;
    // Requests have a newline after the declaration and put the xsi and xsd namespaces first.
    // Answers have no newline and put the envelope namespace first.
    if (requestStyle) {
        s += QLatin1Char('\n') +
             QStringLiteral("<%1:Envelope xmlns:xsi=\"%2\" xmlns:xsd=\"%3\" xmlns:%1=\"%4\">")
                 .arg(prefix, xsiNs, xsdNs, envelopeNs(v));
    } else {
        s += QStringLiteral("<%1:Envelope xmlns:%1=\"%4\" xmlns:xsi=\"%2\" xmlns:xsd=\"%3\">")
                 .arg(prefix, xsiNs, xsdNs, envelopeNs(v));
    }
    // ns is escaped because it sits inside a double-quoted attribute.
    s += QStringLiteral("<%1:Body><%2 xmlns=\"%3\">").arg(prefix, element, XmlEscape(ns));
    s += inner;
    s += QStringLiteral("</%2></%1:Body></%1:Envelope>").arg(prefix, element);
    return s.toUtf8();
}

} // namespace

// '\r' is written as a character reference because an XML parser turns a literal carriage return
// in text into '\n'.
QString XmlEscape(const QString& text)
{
    const auto special = [](QChar c) {
        const char16_t u = c.unicode();
        return u == '&' || u == '<' || u == '>' || u == '"' || u == '\r';
    };
    // Most texts (numbers, lists of phones) need nothing: they are handed back as they are.
    const QChar* const first = std::find_if(text.cbegin(), text.cend(), special);
    if (first == text.cend())
        return text;
    QString out;
    out.reserve(text.size() + 16);
    // The characters before the first special one are copied in one step. For example, "a<b"
    // copies "a" and then appends "&lt;b".
    out.append(text.cbegin(), first - text.cbegin());
    for (const QChar* it = first; it != text.cend(); ++it) {
        const QChar c = *it;
        switch (c.unicode()) {
        case '&':
            out += QStringLiteral("&amp;");
            break;
        case '<':
            out += QStringLiteral("&lt;");
            break;
        case '>':
            out += QStringLiteral("&gt;");
            break;
        case '"':
            out += QStringLiteral("&quot;");
            break;
        case '\r':
            out += QStringLiteral("&#xD;");
            break;
        default:
            out += c;
        }
    }
    return out;
}

// Only this shape carries xsi:type on its arguments, and the encodingStyle on Body names SOAP
// encoding for the whole body.
QByteArray BuildRpcEncodedRequest(const QString& ns, const QString& operation, const QList<TSoapArg>& args)
{
    QString s = xmlDecl + QLatin1Char('\n');
    s += QStringLiteral(
             "<soap:Envelope xmlns:soap=\"%1\" xmlns:soapenc=\"%2\" xmlns:tns=\"%3\" xmlns:xsi=\"%4\" "
             "xmlns:xsd=\"%5\"><soap:Body soap:encodingStyle=\"%2\">")
             .arg(QLatin1String(SoapEnvelope11), QLatin1String(SoapEncoding), XmlEscape(ns), xsiNs, xsdNs);
    s += QStringLiteral("<tns:") + operation + QLatin1Char('>') + argsXml(args, true) +
         QStringLiteral("</tns:") + operation + QLatin1Char('>');
    s += QStringLiteral("</soap:Body></soap:Envelope>");
    return s.toUtf8();
}

QByteArray BuildDocLiteralRequest(const QString& ns, const QString& operation, const QList<TSoapArg>& args)
{
    // The SOAP 1.2 form uses the prefix "soap12", and the 1.1 form below uses "soap".
    return docLiteral(TSoapVersion::Soap12, QStringLiteral("soap12"), ns, operation, argsXml(args, false),
                      true);
}

QByteArray BuildDocLiteral11Request(const QString& ns, const QString& operation, const QList<TSoapArg>& args)
{
    return docLiteral(TSoapVersion::Soap11, QStringLiteral("soap"), ns, operation, argsXml(args, false),
                      true);
}

// The types prefix is bound to the same namespace as tns and qualifies the response element, while
// the Result child stays unqualified and is typed xsd:string.
QByteArray BuildRpcEncodedResponse(const QString& ns, const QString& operation, const QString& result)
{
    QString s = xmlDecl;
    s += QStringLiteral(
             "<soap:Envelope xmlns:soap=\"%1\" xmlns:soapenc=\"%2\" xmlns:tns=\"%3\" xmlns:types=\"%3\" "
             "xmlns:xsi=\"%4\" xmlns:xsd=\"%5\"><soap:Body soap:encodingStyle=\"%2\">")
             .arg(QLatin1String(SoapEnvelope11), QLatin1String(SoapEncoding), XmlEscape(ns), xsiNs, xsdNs);
    s +=
        QStringLiteral("<types:%1Response><%1Result xsi:type=\"xsd:string\">%2</%1Result></types:%1Response>")
            .arg(operation, XmlEscape(result));
    s += QStringLiteral("</soap:Body></soap:Envelope>");
    return s.toUtf8();
}

// For operation "Balance" this gives <BalanceResponse
// xmlns=ns><BalanceResult>…</BalanceResult></BalanceResponse>.
QByteArray BuildDocLiteralResponse(TSoapVersion version, const QString& ns, const QString& operation,
                                   const QString& result)
{
    const QString inner = QStringLiteral("<%1Result>%2</%1Result>").arg(operation, XmlEscape(result));
    return docLiteral(version, QStringLiteral("soap"), ns, operation + QStringLiteral("Response"), inner,
                      false);
}

// The code is written after a "soap:" prefix without escaping. SOAP 1.1 uses unqualified faultcode
// and faultstring, while SOAP 1.2 nests the code and reason in Code/Value and Reason/Text.
QByteArray BuildFaultResponse(TSoapVersion version, const QString& faultCode, const QString& text)
{
    QString s = xmlDecl;
    s += QStringLiteral(
             "<soap:Envelope xmlns:soap=\"%1\" xmlns:xsi=\"%2\" xmlns:xsd=\"%3\"><soap:Body><soap:Fault>")
             .arg(envelopeNs(version), xsiNs, xsdNs);
    if (version == TSoapVersion::Soap11) {
        s += QStringLiteral("<faultcode>soap:%1</faultcode><faultstring>%2</faultstring><detail />")
                 .arg(faultCode, XmlEscape(text));
    } else {
        s += QStringLiteral("<soap:Code><soap:Value>soap:%1</soap:Value></soap:Code><soap:Reason><soap:Text "
                            "xml:lang=\"en\">%2</soap:Text></soap:Reason><soap:Detail />")
                 .arg(faultCode, XmlEscape(text));
    }
    s += QStringLiteral("</soap:Fault></soap:Body></soap:Envelope>");
    return s.toUtf8();
}

// "  Server was unable\n  at X " gives "Server was unable". A text with no newline comes back
// whole, trimmed.
QString FaultSummary(const QString& text)
{
    const QString t = text.trimmed();
    const qsizetype nl = t.indexOf(QLatin1Char('\n'));
    return (nl < 0 ? t : t.left(nl)).trimmed();
}

// A byte scan with no parsing, so its cost grows linearly with the input. If an end marker is
// missing, skipPast moves p to the end and the scan stops.
void CheckXmlAttributeCounts(const QByteArray& xml)
{
    const char* p = xml.constData();
    const char* const end = p + xml.size();
    const auto skipPast = [&](const char* marker) {
        const qsizetype at = xml.indexOf(marker, p - xml.constData());
        p = at < 0 ? end : xml.constData() + at + qstrlen(marker);
    };
    // Whether the text at p starts with `marker`, without copying it.
    const auto startsWith = [&](const char* marker) {
        const size_t n = qstrlen(marker);
        return static_cast<size_t>(end - p) >= n && std::memcmp(p, marker, n) == 0;
    };
    while (p < end) {
        if (*p != '<') {
            ++p;
            continue;
        }
        // Comments, character data and processing instructions hold no attributes.
        if (startsWith("<!--")) {
            skipPast("-->");
            continue;
        }
        if (startsWith("<![CDATA[")) {
            skipPast("]]>");
            continue;
        }
        // Declarations such as "<?xml" or "<!DOCTYPE" are skipped up to the first '>'.
        if (p + 1 < end && (p[1] == '?' || p[1] == '!')) {
            skipPast(">");
            continue;
        }
        // A tag: every "=" outside its quoted values starts an attribute's value.
        int attributes = 0;
        char quote = 0;
        for (++p; p < end; ++p) {
            if (quote) {
                if (*p == quote)
                    quote = 0;
            } else if (*p == '"' || *p == '\'') {
                quote = *p;
            } else if (*p == '=') {
                // 1000 attributes pass; the 1001st '=' throws.
                if (++attributes > MaxXmlAttributes)
                    answerError(QStringLiteral("an element of the answer has more than %1 attributes")
                                    .arg(MaxXmlAttributes));
            } else if (*p == '>') {
                ++p;
                break;
            }
        }
    }
}

// Depth 1 must be the Envelope and depth 2 the Body. The first Body child at depth 3 is either a
// Fault or the response. For a fault, depth 4 holds the SOAP 1.1 fields or the 1.2 Code and
// Reason, and depth 5 holds their Value and Text. For a response, the first child at depth 4 is
// the result.
TSoapReply ReadSoapReply(const QByteArray& xml)
{
    CheckXmlAttributeCounts(xml);
    TSoapReply reply;
    QXmlStreamReader r(xml);
    QString envNs;
    int depth = 0;
    bool inBody = false;
    bool sawBody = false;
    bool haveFirst = false;
    QString faultPart; // SOAP 1.2: "Code" or "Reason" while inside one
    while (!r.atEnd()) {
        const auto t = nextToken(r);
        if (t == QXmlStreamReader::StartElement) {
            ++depth;
            const QStringView name = r.name();
            const QStringView ns = r.namespaceUri();
            // The envelope's namespace is remembered so that Body and Fault must use the same one.
            if (depth == 1) {
                if (name != QLatin1String("Envelope") || !isEnvelopeNs(ns))
                    answerError(QStringLiteral("the answer is not a SOAP envelope (root element %1)")
                                    .arg(r.qualifiedName().toString()));
                envNs = ns.toString();
            } else if (depth == 2 && name == QLatin1String("Body") && ns == envNs) {
                inBody = sawBody = true;
            } else if (depth == 3 && inBody && !haveFirst) {
                haveFirst = true;
                if (name == QLatin1String("Fault") && ns == envNs)
                    reply.isFault = true;
                else
                    reply.responseName = name.toString();
            } else if (reply.isFault && depth == 4) {
                if (name == QLatin1String("faultcode")) {
                    reply.faultCode = elementText(r);
                    --depth;
                } else if (name == QLatin1String("faultstring")) {
                    reply.faultText = elementText(r);
                    --depth;
                } else {
                    faultPart = name.toString();
                }
            } else if (reply.isFault && depth == 5 &&
                       ((faultPart == QLatin1String("Code") && name == QLatin1String("Value")) ||
                        (faultPart == QLatin1String("Reason") && name == QLatin1String("Text")))) {
                // Only the first Reason/Text is kept, while a later Code/Value replaces an earlier
                // one.
                const QString text = elementText(r);
                --depth;
                if (faultPart == QLatin1String("Code"))
                    reply.faultCode = text;
                else if (reply.faultText.isEmpty())
                    reply.faultText = text;
            } else if (!reply.isFault && haveFirst && inBody && depth == 4 && !reply.hasResult) {
                // The attribute is read first because readElementText moves the reader past the
                // start tag. With xsi:nil the result is empty, and hasResult still tells it apart
                // from an answer that had no child.
                const bool nil = r.attributes().value(xsiNs, QStringLiteral("nil")) == QLatin1String("true");
                reply.result = elementText(r);
                if (nil)
                    reply.result.clear();
                reply.hasResult = true;
                --depth;
            }
        } else if (t == QXmlStreamReader::EndElement) {
            // Leaving the Body clears inBody, so elements after it cannot be taken for body
            // content.
            if (depth == 2)
                inBody = false;
            if (depth == 4)
                faultPart.clear();
            --depth;
        }
    }
    // The loop also ends when the reader stops on an error, including a document that ends early;
    // this check reports it.
    checkReader(r);
    // Reached when no element was read at all.
    if (envNs.isEmpty())
        answerError(QStringLiteral("the answer holds no XML document"));
    if (!sawBody || !haveFirst)
        answerError(QStringLiteral("the SOAP answer has an empty body"));
    return reply;
}

// The SOAP version comes from the envelope's namespace. The first Body child names the operation,
// and each of its children becomes one argument, in order.
TSoapRequest ReadSoapRequest(const QByteArray& xml)
{
    CheckXmlAttributeCounts(xml);
    TSoapRequest req;
    QXmlStreamReader r(xml);
    QString envNs;
    int depth = 0;
    bool inBody = false;
    bool haveOp = false;
    while (!r.atEnd()) {
        const auto t = nextToken(r);
        if (t == QXmlStreamReader::StartElement) {
            ++depth;
            if (depth == 1) {
                if (r.name() != QLatin1String("Envelope") || !isEnvelopeNs(r.namespaceUri()))
                    answerError(QStringLiteral("the request is not a SOAP envelope"));
                envNs = r.namespaceUri().toString();
                req.version =
                    envNs == QLatin1String(SoapEnvelope11) ? TSoapVersion::Soap11 : TSoapVersion::Soap12;
            } else if (depth == 2 && r.name() == QLatin1String("Body") && r.namespaceUri() == envNs) {
                inBody = true;
            } else if (depth == 3 && inBody && !haveOp) {
                haveOp = true;
                req.operation = r.name().toString();
                req.operationNs = r.namespaceUri().toString();
            } else if (depth == 4 && inBody && haveOp) {
                TSoapArg a;
                a.name = r.name().toString();
                const QStringView type = r.attributes().value(xsiNs, QStringLiteral("type"));
                // The xsi:type prefix is not resolved: any value ending in ":int", or plain "int",
                // marks the argument as an int.
                a.isInt = type.endsWith(QLatin1String(":int")) || type == QLatin1String("int");
                a.value = elementText(r);
                req.args.append(a);
                --depth;
            }
        } else if (t == QXmlStreamReader::EndElement) {
            if (depth == 2)
                inBody = false;
            --depth;
        }
    }
    checkReader(r);
    // A request with no Body, or an empty one, has no operation and is refused.
    if (!haveOp)
        answerError(QStringLiteral("the SOAP request names no operation"));
    return req;
}
