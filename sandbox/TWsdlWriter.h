#pragma once
// The service descriptions the sandbox publishes, written as an ASP.NET service writes them, from the
// same operation tables the clients use.

#include <QByteArray>
#include <QString>

class TWsdlWriter
{
public:
    // Service `ZuvoWS` with ports `ZuvoWSSoap` (SOAP 1.1) and `ZuvoWSSoap12` (SOAP 1.2), document/literal.
    static QByteArray ZuvoWS(const QString& ns, const QString& location);
    // Service `SService1`, rpc/encoded; ports `SService1Soap` and `SService1Port`, both at `location`.
    static QByteArray SService1(const QString& ns, const QString& location);
};
