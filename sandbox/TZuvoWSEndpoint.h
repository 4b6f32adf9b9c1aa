#pragma once
// The sandbox's web service `ZuvoWS` at /WSS/ZuvoWS.asmx: its description (?WSDL) and its 25 operations
// over SOAP 1.2 and SOAP 1.1, document/literal. Passwords arrive in plain text.

#include "SoapXml.h"

#include <QHash>
#include <QString>

class TSandboxServer;

class TZuvoWSEndpoint
{
public:
    static void Mount(TSandboxServer& server);

    // The result text of one operation (an integer result as its decimal text).
    static QString Run(TSandboxServer& server, const QString& operation, const QHash<QString, QString>& args);
};
