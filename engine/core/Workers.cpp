#include "Workers.h"

#include "EngineSteps.h"
#include "Global.h"
#include "SendLoop.h"
#include "SoapTransport.h"
#include "SocketTransport.h"
#include "WsTransport.h"

TTransportWorker::TTransportWorker(TWorkerControl& control, std::unique_ptr<TTransport> transport)
    : TWorker(control), m_transport(std::move(transport))
{
}

TTransportWorker::~TTransportWorker()
{
    Terminate();
    Wait();
}

void TTransportWorker::Execute()
{
    // The steps own the store connection: it is opened, used and closed on this thread only.
    TEngineSteps steps(*Global, Control(), [this] { return Terminated(); });
    TSendLoop(steps, *m_transport).Run();
}

TSendThread::TSendThread(TWorkerControl& control)
    : TTransportWorker(control, std::make_unique<TSocketTransport>())
{
}

TSendThreadSVC::TSendThreadSVC(TWorkerControl& control)
    : TTransportWorker(control, std::make_unique<TSoapTransport>())
{
}

TThreadWS::TThreadWS(TWorkerControl& control) : TTransportWorker(control, std::make_unique<TWsTransport>()) {}

std::unique_ptr<TWorker> CreateWorker(const QString& method, TWorkerControl& control)
{
    if (method == QLatin1String("socket"))
        return std::make_unique<TSendThread>(control);
    if (method == QLatin1String("soap"))
        return std::make_unique<TSendThreadSVC>(control);
    return std::make_unique<TThreadWS>(control);
}
