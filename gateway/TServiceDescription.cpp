/*
 * Finds the endpoint of one port of one service in a WSDL document and caches the result per
 * description address. Load looks in the cache under a lock, fetches and parses the document on a
 * miss, and stores the result. Forget drops every port read from an address, so the next Load
 * fetches it again.
 */
#include "TServiceDescription.h"

#include "SoapXml.h"
#include "TGatewayError.h"
#include "THttpClient.h"

#include <QHash>
#include <QXmlStreamReader>

#include <mutex>

namespace {

const QString wsdlNs = QStringLiteral("http://schemas.xmlsoap.org/wsdl/");
const QString soap11Ns = QStringLiteral("http://schemas.xmlsoap.org/wsdl/soap/");
const QString soap12Ns = QStringLiteral("http://schemas.xmlsoap.org/wsdl/soap12/");

// The ports read from each address, so that binding a fresh client per call neither fetches nor parses
// the description again.
std::mutex cacheLock;
QHash<QString, QHash<QString, TServicePort>>& cache()
{
    static QHash<QString, QHash<QString, TServicePort>> c;
    return c;
}

[[noreturn]] void fail(const QString& what)
{
    throw TGatewayError(TGatewayError::Kind::Answer, what);
}

} // namespace

// Reads the document once, tracking whether it is inside the wanted service and the wanted port;
// only the first soap or soap12 address inside both counts. With ports "A" and "B" and "B" asked
// for, inPort is true only between B's start and end tags, so A's address is skipped.
TServicePort TServiceDescription::Parse(const QByteArray& xml, const QString& service, const QString& port)
{
    CheckXmlAttributeCounts(xml);
    TServicePort result;
    QXmlStreamReader r(xml);
    bool inService = false;
    bool inPort = false;
    bool found = false;
    bool sawDefinitions = false;
    while (!r.atEnd()) {
        const auto t = r.readNext();
        // Documents that declare a document type or use entity references are refused, not
        // expanded.
        if (t == QXmlStreamReader::DTD || t == QXmlStreamReader::EntityReference)
            fail(QStringLiteral("service description with a document type declaration is not accepted"));
        if (t == QXmlStreamReader::StartElement) {
            const QStringView name = r.name();
            const QStringView ns = r.namespaceUri();
            // The first element must be wsdl:definitions; its targetNamespace is kept in the
            // result.
            if (!sawDefinitions) {
                if (name != QLatin1String("definitions") || ns != wsdlNs)
                    fail(QStringLiteral("the document is not a service description (root element %1)")
                             .arg(r.qualifiedName().toString()));
                sawDefinitions = true;
                result.targetNamespace = r.attributes().value(QStringLiteral("targetNamespace")).toString();
            } else if (ns == wsdlNs && name == QLatin1String("service")) {
                inService = r.attributes().value(QStringLiteral("name")) == service;
            } else if (inService && ns == wsdlNs && name == QLatin1String("port")) {
                inPort = r.attributes().value(QStringLiteral("name")) == port;
            } else if (inPort && name == QLatin1String("address") && (ns == soap11Ns || ns == soap12Ns) &&
                       !found) {
                result.endpoint = r.attributes().value(QStringLiteral("location")).toString().trimmed();
                result.soap12 = ns == soap12Ns;
                found = true;
            }
        } else if (t == QXmlStreamReader::EndElement && r.namespaceUri() == wsdlNs) {
            if (r.name() == QLatin1String("service"))
                inService = false;
            else if (r.name() == QLatin1String("port"))
                inPort = false;
        }
    }
    if (r.hasError())
        fail(QStringLiteral("malformed service description (%1 at line %2)")
                 .arg(r.errorString())
                 .arg(r.lineNumber()));
    // The location is trimmed, so a blank one counts as missing here.
    if (!found || result.endpoint.isEmpty())
        fail(QStringLiteral("the service description has no port %1 of service %2").arg(port, service));
    return result;
}

TServicePort TServiceDescription::Load(THttpClient& http, const QString& address, const QString& service,
                                       const QString& port)
{
    // The cache key pairs the address with "service/port", so a miss for another port of the same
    // address fetches the document again.
    const QString key = service + QLatin1Char('/') + port;
    {
        std::lock_guard lock(cacheLock);
        const auto found = cache().constFind(address);
        if (found != cache().constEnd() && found->contains(key))
            return found->value(key);
    }
    // The fetch runs outside the lock, so two threads that miss at once may both fetch; the later
    // insert replaces the earlier entry with an equal one.
    const THttpReply reply = http.get(address);
    // Only status 200 is accepted; any other status, 204 or 301 for example, becomes an HTTP error
    // that carries the status.
    if (reply.status != 200)
        throw TGatewayError(TGatewayError::Kind::Http,
                            QStringLiteral("service description not found at %1: HTTP %2")
                                .arg(UrlForMessage(address))
                                .arg(reply.status));
    const TServicePort p = Parse(reply.body, service, port);
    std::lock_guard lock(cacheLock);
    cache()[address].insert(key, p);
    return p;
}

void TServiceDescription::Forget(const QString& address)
{
    std::lock_guard lock(cacheLock);
    cache().remove(address);
}
