#pragma once
// The sandbox's binary channel at POST /bin: requests framed as the server's framing says (BinFraming and
// BinKey of the clients), dispatched to DService1 (TSandboxDService1), answers framed the same way.

class TSandboxServer;

class TBinEndpoint
{
public:
    static void Mount(TSandboxServer& server);
};
