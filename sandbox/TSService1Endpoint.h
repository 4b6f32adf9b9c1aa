#pragma once
// The sandbox's SOAP service `SService1` at /soap and /soap/SService1.asmx: its description (GET) and its
// 15 operations over SOAP 1.1 rpc/encoded. Texts arrive hex-encoded, passwords as MD5 digests.

#include <QHash>
#include <QString>

class TSandboxServer;

class TSService1Endpoint
{
public:
    static void Mount(TSandboxServer& server);

    static QString Run(TSandboxServer& server, const QString& operation, const QHash<QString, QString>& args);
};
