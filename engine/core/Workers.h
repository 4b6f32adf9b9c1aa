#pragma once
// The three workers of the engine, one per transport, all running the same loop.

#include "Worker.h"

#include <memory>

class TEngineMetrics;
class TTransport;

// Runs TSendLoop over its transport on its own thread; the store connection is opened and closed there.
class TTransportWorker : public TWorker
{
public:
    TTransportWorker(TWorkerControl& control, TEngineMetrics& metrics, std::unique_ptr<TTransport> transport);
    ~TTransportWorker() override;

protected:
    void Execute() override;

private:
    TEngineMetrics& m_metrics;
    std::unique_ptr<TTransport> m_transport;
};

// method "socket": the binary channel.
class TSendThread : public TTransportWorker
{
public:
    TSendThread(TWorkerControl& control, TEngineMetrics& metrics);
};

// method "soap": the SOAP service.
class TSendThreadSVC : public TTransportWorker
{
public:
    TSendThreadSVC(TWorkerControl& control, TEngineMetrics& metrics);
};

// any other method: the web service.
class TThreadWS : public TTransportWorker
{
public:
    TThreadWS(TWorkerControl& control, TEngineMetrics& metrics);
};
