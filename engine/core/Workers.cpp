/*
 * Builds the three transport workers, which differ only in the transport they own. Each runs
 * Execute on its own thread. The steps there take their stop check from Terminated(), the
 * transport is wrapped so that each call feeds the metrics, and TSendLoop drives both until it
 * returns.
 */
#include "Workers.h"

#include "EngineSteps.h"
#include "Global.h"
#include "MeasuredTransport.h"
#include "SendLoop.h"
#include "SoapTransport.h"
#include "SocketTransport.h"
#include "WsTransport.h"

TTransportWorker::TTransportWorker(TWorkerControl& control, TEngineMetrics& metrics,
                                   std::unique_ptr<TTransport> transport)
    : TWorker(control), m_metrics(metrics), m_transport(std::move(transport))
{
}

TTransportWorker::~TTransportWorker()
{
    // The thread uses m_transport and m_metrics. Stopping and joining it here, before these
    // members are destroyed, keeps it from touching them afterwards.
    Terminate();
    Wait();
}

void TTransportWorker::Execute()
{
    // The steps own the store connection: it is opened, used and closed on this thread only.
    TEngineSteps steps(*Global, Control(), m_metrics, [this] { return Terminated(); });
    TMeasuredTransport measured(*m_transport, m_metrics);
    TSendLoop(steps, measured).Run();
}

TSendThread::TSendThread(TWorkerControl& control, TEngineMetrics& metrics)
    : TTransportWorker(control, metrics, std::make_unique<TSocketTransport>())
{
}

TSendThreadSVC::TSendThreadSVC(TWorkerControl& control, TEngineMetrics& metrics)
    : TTransportWorker(control, metrics, std::make_unique<TSoapTransport>())
{
}

TThreadWS::TThreadWS(TWorkerControl& control, TEngineMetrics& metrics)
    : TTransportWorker(control, metrics, std::make_unique<TWsTransport>())
{
}

std::unique_ptr<TWorker> CreateWorker(const QString& method, TWorkerControl& control, TEngineMetrics& metrics)
{
    // The comparison is exact and case-sensitive, so "Socket" or an empty method gets the
    // web-service worker.
    if (method == QLatin1String("socket"))
        return std::make_unique<TSendThread>(control, metrics);
    if (method == QLatin1String("soap"))
        return std::make_unique<TSendThreadSVC>(control, metrics);
    return std::make_unique<TThreadWS>(control, metrics);
}
