#pragma once
// The sandbox's admin interface under /admin on the same loopback port: seed accounts and cards, queue
// incoming messages, read accounts and the journal, inject faults. Parameters come as query or form
// fields; answers are JSON.

class TSandboxServer;

class TAdminEndpoint
{
public:
    static void Mount(TSandboxServer& server);
};
