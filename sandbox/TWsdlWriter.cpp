/*
 * Builds the WSDL documents served for two SOAP services from their operation tables. ZuvoWS is
 * described as document/literal, with an XML schema and both SOAP 1.1 and SOAP 1.2 bindings.
 * SService1 is described as rpc/encoded, with typed message parts and a single SOAP 1.1 binding.
 * Each public method escapes the namespace and address, fills the shared header, then appends the
 * types, the messages, the port type from portType, the bindings from binding and the service
 * element, and returns UTF-8 bytes. The helpers only format strings and keep no state between
 * calls.
 */
#include "TWsdlWriter.h"

#include "SoapOperations.h"
#include "SoapXml.h"

namespace {

// The %1 marker appears twice, as the tns prefix and as targetNamespace. QString::arg replaces
// every occurrence of the lowest-numbered marker, so a single arg call fills both with the escaped
// namespace.
const QString header = QStringLiteral(
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
    "<wsdl:definitions xmlns:soapenc=\"http://schemas.xmlsoap.org/soap/encoding/\" "
    "xmlns:soap12=\"http://schemas.xmlsoap.org/wsdl/soap12/\" "
    "xmlns:http=\"http://schemas.xmlsoap.org/wsdl/http/\" "
    "xmlns:tns=\"%1\" xmlns:mime=\"http://schemas.xmlsoap.org/wsdl/mime/\" "
    "xmlns:tm=\"http://microsoft.com/wsdl/mime/textMatching/\" xmlns:s=\"http://www.w3.org/2001/XMLSchema\" "
    "xmlns:soap=\"http://schemas.xmlsoap.org/wsdl/soap/\" targetNamespace=\"%1\" "
    "xmlns:wsdl=\"http://schemas.xmlsoap.org/wsdl/\">\n");

// The s prefix is the XML Schema namespace bound in the header, so the result is usable both in
// schema elements and in rpc message parts.
QString typeOf(bool isInt)
{
    return isInt ? QStringLiteral("s:int") : QStringLiteral("s:string");
}

// Integer elements get minOccurs 1 and string elements minOccurs 0, so only strings may be left
// out of a request. For example, name "count" with isInt true yields minOccurs="1" maxOccurs="1"
// name="count" type="s:int".
QString schemaElement(const QString& name, bool isInt)
{
    return QStringLiteral(
               "            <s:element minOccurs=\"%1\" maxOccurs=\"1\" name=\"%2\" type=\"%3\" />\n")
        .arg(isInt ? QStringLiteral("1") : QStringLiteral("0"), name, typeOf(isInt));
}

// Emits one wsdl:operation per entry, in table order. Its input and output name the operation plus
// SoapIn and SoapOut, which are the message names both callers generate.
QString portType(const QString& name, const QList<TSoapOperationDef>& ops)
{
    QString s = QStringLiteral("  <wsdl:portType name=\"%1\">\n").arg(name);
    for (const TSoapOperationDef& op : ops)
        s += QStringLiteral("    <wsdl:operation name=\"%1\">\n"
                            "      <wsdl:input message=\"tns:%1SoapIn\" />\n"
                            "      <wsdl:output message=\"tns:%1SoapOut\" />\n"
                            "    </wsdl:operation>\n")
                 .arg(op.name);
    return s + QStringLiteral("  </wsdl:portType>\n");
}

// One binding; `prefix` is "soap" or "soap12", `body` the soap:body element's attributes.
QString binding(const QString& name, const QString& type, const QString& prefix, const QString& style,
                const QString& actionPrefix, const QString& body, const QList<TSoapOperationDef>& ops)
{
    QString s = QStringLiteral("  <wsdl:binding name=\"%1\" type=\"tns:%2\">\n").arg(name, type);
    // Only rpc style is written on the binding element. Document style leaves the attribute off,
    // and the WSDL default is then document.
    s += style == QLatin1String("rpc")
             ? QStringLiteral(
                   "    <%1:binding transport=\"http://schemas.xmlsoap.org/soap/http\" style=\"rpc\" />\n")
                   .arg(prefix)
             : QStringLiteral("    <%1:binding transport=\"http://schemas.xmlsoap.org/soap/http\" />\n")
                   .arg(prefix);
    for (const TSoapOperationDef& op : ops) {
        // %1 (the operation name) is used twice, so soapAction becomes actionPrefix followed by
        // the name. For example, prefix "urn:QvServerSoap-SService1#" with operation "Send" gives
        // "urn:QvServerSoap-SService1#Send". The same body attributes are used for both input and
        // output.
        s += QStringLiteral("    <wsdl:operation name=\"%1\">\n"
                            "      <%2:operation soapAction=\"%3%1\" style=\"%4\" />\n"
                            "      <wsdl:input>\n"
                            "        <%2:body %5 />\n"
                            "      </wsdl:input>\n"
                            "      <wsdl:output>\n"
                            "        <%2:body %5 />\n"
                            "      </wsdl:output>\n"
                            "    </wsdl:operation>\n")
                 .arg(op.name, prefix, actionPrefix, style, body);
    }
    return s + QStringLiteral("  </wsdl:binding>\n");
}

} // namespace

QByteArray TWsdlWriter::ZuvoWS(const QString& rawNs, const QString& rawLocation)
{
    // Both values are escaped because they end up inside attribute values. The namespace also
    // serves as the soapAction prefix of both ZuvoWS bindings.
    const QString ns = XmlEscape(rawNs);
    const QString location = XmlEscape(rawLocation);
    const QList<TSoapOperationDef>& ops = ZuvoWSOperations();
    QString s = header.arg(ns);
    s += QStringLiteral(
             "  <wsdl:types>\n    <s:schema elementFormDefault=\"qualified\" targetNamespace=\"%1\">\n")
             .arg(ns);
    for (const TSoapOperationDef& op : ops) {
        // An operation with no parameters still needs a request element, written as an empty
        // complexType, so that its SoapIn message can refer to it.
        if (op.params.isEmpty()) {
            s += QStringLiteral(
                     "      <s:element name=\"%1\">\n        <s:complexType />\n      </s:element>\n")
                     .arg(op.name);
        } else {
            s += QStringLiteral(
                     "      <s:element name=\"%1\">\n        <s:complexType>\n          <s:sequence>\n")
                     .arg(op.name);
            for (const TSoapParamDef& p : op.params)
                s += schemaElement(p.name, p.isInt);
            s += QStringLiteral("          </s:sequence>\n        </s:complexType>\n      </s:element>\n");
        }
        // Every operation gets a Response wrapper holding one element named after the operation
        // plus Result; its type comes from intResult.
        s += QStringLiteral(
                 "      <s:element name=\"%1Response\">\n        <s:complexType>\n          <s:sequence>\n")
                 .arg(op.name);
        s += schemaElement(op.name + QStringLiteral("Result"), op.intResult);
        s += QStringLiteral("          </s:sequence>\n        </s:complexType>\n      </s:element>\n");
    }
    s += QStringLiteral("    </s:schema>\n  </wsdl:types>\n");
    // In document/literal style each message has a single part named parameters that points at the
    // wrapper element defined in the schema above.
    for (const TSoapOperationDef& op : ops)
        s += QStringLiteral("  <wsdl:message name=\"%1SoapIn\">\n"
                            "    <wsdl:part name=\"parameters\" element=\"tns:%1\" />\n"
                            "  </wsdl:message>\n"
                            "  <wsdl:message name=\"%1SoapOut\">\n"
                            "    <wsdl:part name=\"parameters\" element=\"tns:%1Response\" />\n"
                            "  </wsdl:message>\n")
                 .arg(op.name);
    s += portType(QStringLiteral("ZuvoWSSoap"), ops);
    const QString literal = QStringLiteral("use=\"literal\"");
    s += binding(QStringLiteral("ZuvoWSSoap"), QStringLiteral("ZuvoWSSoap"), QStringLiteral("soap"),
                 QStringLiteral("document"), ns, literal, ops);
    // The SOAP 1.2 binding reuses the ZuvoWSSoap port type; it differs from the 1.1 binding only
    // in its prefix.
    s += binding(QStringLiteral("ZuvoWSSoap12"), QStringLiteral("ZuvoWSSoap"), QStringLiteral("soap12"),
                 QStringLiteral("document"), ns, literal, ops);
    // Both ports carry the same escaped location, so 1.1 and 1.2 clients reach the same endpoint.
    s += QStringLiteral("  <wsdl:service name=\"ZuvoWS\">\n"
                        "    <wsdl:port name=\"ZuvoWSSoap\" binding=\"tns:ZuvoWSSoap\">\n"
                        "      <soap:address location=\"%1\" />\n"
                        "    </wsdl:port>\n"
                        "    <wsdl:port name=\"ZuvoWSSoap12\" binding=\"tns:ZuvoWSSoap12\">\n"
                        "      <soap12:address location=\"%1\" />\n"
                        "    </wsdl:port>\n"
                        "  </wsdl:service>\n"
                        "</wsdl:definitions>")
             .arg(location);
    return s.toUtf8();
}

QByteArray TWsdlWriter::SService1(const QString& rawNs, const QString& rawLocation)
{
    const QString ns = XmlEscape(rawNs);
    const QString location = XmlEscape(rawLocation);
    const QList<TSoapOperationDef>& ops = SService1Operations();
    QString s = header.arg(ns);
    // The types section stays empty because rpc/encoded parts name their XML Schema types directly
    // instead of referring to schema elements.
    s += QStringLiteral("  <wsdl:types />\n");
    for (const TSoapOperationDef& op : ops) {
        if (op.params.isEmpty()) {
            s += QStringLiteral("  <wsdl:message name=\"%1SoapIn\" />\n").arg(op.name);
        } else {
            s += QStringLiteral("  <wsdl:message name=\"%1SoapIn\">\n").arg(op.name);
            for (const TSoapParamDef& p : op.params)
                s += QStringLiteral("    <wsdl:part name=\"%1\" type=\"%2\" />\n")
                         .arg(p.name, typeOf(p.isInt));
            s += QStringLiteral("  </wsdl:message>\n");
        }
        // The Result part is typed s:string here whatever intResult says, whereas ZuvoWS follows
        // the flag.
        s += QStringLiteral("  <wsdl:message name=\"%1SoapOut\">\n"
                            "    <wsdl:part name=\"%1Result\" type=\"s:string\" />\n"
                            "  </wsdl:message>\n")
                 .arg(op.name);
    }
    s += portType(QStringLiteral("SService1Soap"), ops);
    // The encoded body attributes carry the service namespace. The soapAction prefix passed to
    // binding is a fixed urn, not the namespace.
    const QString encoded =
        QStringLiteral(
            "use=\"encoded\" namespace=\"%1\" encodingStyle=\"http://schemas.xmlsoap.org/soap/encoding/\"")
            .arg(ns);
    s += binding(QStringLiteral("SService1Soap"), QStringLiteral("SService1Soap"), QStringLiteral("soap"),
                 QStringLiteral("rpc"), QStringLiteral("urn:QvServerSoap-SService1#"), encoded, ops);
    // Two names for one port: the one an ASP.NET service gives it, and the one the clients bind by.
    s += QStringLiteral("  <wsdl:service name=\"SService1\">\n"
                        "    <wsdl:port name=\"SService1Soap\" binding=\"tns:SService1Soap\">\n"
                        "      <soap:address location=\"%1\" />\n"
                        "    </wsdl:port>\n"
                        "    <wsdl:port name=\"SService1Port\" binding=\"tns:SService1Soap\">\n"
                        "      <soap:address location=\"%1\" />\n"
                        "    </wsdl:port>\n"
                        "  </wsdl:service>\n"
                        "</wsdl:definitions>")
             .arg(location);
    // The text is converted to UTF-8, which matches the encoding declared in the header.
    return s.toUtf8();
}
