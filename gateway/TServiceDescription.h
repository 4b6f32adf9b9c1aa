#pragma once
// A web service description (WSDL 1.1) as far as a binder needs it: the target namespace and the
// endpoint of one port of one service. Descriptions are cached per address.

#include <QByteArray>
#include <QString>

class THttpClient;

struct TServicePort
{
    QString targetNamespace;
    QString endpoint;
    bool soap12 = false; // the port's address is a SOAP 1.2 one
};

class TServiceDescription
{
public:
    // Reads `xml` and finds `port` of `service`. Throws TGatewayError (Kind::Answer) when the document is
    // not a description or names no such port.
    static TServicePort Parse(const QByteArray& xml, const QString& service, const QString& port);

    // The port from the description at `address`, fetched with `http` unless cached.
    static TServicePort Load(THttpClient& http, const QString& address, const QString& service,
                             const QString& port);
    // Forgets the cached description of `address`: the next Load fetches it again.
    static void Forget(const QString& address);
};
