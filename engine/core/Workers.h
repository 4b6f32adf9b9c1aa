#pragma once
// The three workers of the engine, one per transport, all running the same loop.

#include "Worker.h"

#include <memory>

class TTransport;

// Runs TSendLoop over its transport on its own thread; the store connection is opened and closed there.
class TTransportWorker : public TWorker
{
public:
    TTransportWorker(TWorkerControl& control, std::unique_ptr<TTransport> transport);
    ~TTransportWorker() override;

protected:
    void Execute() override;

private:
    std::unique_ptr<TTransport> m_transport;
};

// method "socket": the binary channel.
class TSendThread : public TTransportWorker
{
public:
    explicit TSendThread(TWorkerControl& control);
};

// method "soap": the SOAP service.
class TSendThreadSVC : public TTransportWorker
{
public:
    explicit TSendThreadSVC(TWorkerControl& control);
};

// any other method: the web service.
class TThreadWS : public TTransportWorker
{
public:
    explicit TThreadWS(TWorkerControl& control);
};
