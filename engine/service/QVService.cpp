#include "QVService.h"

#include "DailyLog.h"
#include "Global.h"
#include "Worker.h"

TQVService::TQVService(TWorkerFactory createWorker, std::function<void()> disconnectDatabase)
    : m_createWorker(std::move(createWorker)), m_disconnectDatabase(std::move(disconnectDatabase))
{
}

TQVService::~TQVService()
{
    ServiceDestroy();
}

bool TQVService::ServiceStart(std::function<void()> onWorkerFinished)
{
    WriteLog(QStringLiteral("服务启动..."));
    if (Global->CorpID.isEmpty() || Global->CorpPWD.isEmpty()) {
        WriteLog(QStringLiteral("请先注册..."));
        return false;
    }
    if (Global->ConnStr.isEmpty()) {
        WriteLog(QStringLiteral("请先配置数据库连接..."));
        return false;
    }
    Global->IsStop = false;
    m_control.Continue();
    m_worker = m_createWorker ? m_createWorker(Global->method, m_control) : nullptr;
    if (!m_worker)
        return false;
    m_worker->Start(std::move(onWorkerFinished));
    return true;
}

void TQVService::ServiceStop()
{
    WriteLog(QStringLiteral("服务停止..."));
    // The flag comes first: every wait of the worker ends within about a second once it is up, and a
    // worker halted by a pause is let go so that the wait below cannot hang.
    Global->IsStop = true;
    m_control.ReleaseForStop();
    freeWorker();
    if (m_disconnectDatabase)
        m_disconnectDatabase();
}

void TQVService::ServicePause()
{
    WriteLog(QStringLiteral("服务暂定..."));
    if (m_worker)
        m_control.Pause();
}

void TQVService::ServiceContinue()
{
    WriteLog(QStringLiteral("服务恢复.."));
    if (m_worker)
        m_control.Continue();
}

void TQVService::ServiceDestroy()
{
    if (!m_worker)
        return;
    // Only reached with a worker when the process ends without a stop; without the flag a halted or
    // waiting worker would hold the exit for as long as its wait lasts.
    if (Global)
        Global->IsStop = true;
    m_control.ReleaseForStop();
    freeWorker();
}

void TQVService::ServiceWorkerEnded()
{
    WriteLog(QStringLiteral("工作线程已结束,服务停止..."));
    freeWorker();
    if (m_disconnectDatabase)
        m_disconnectDatabase();
}

void TQVService::freeWorker()
{
    if (!m_worker)
        return;
    m_worker->Terminate();
    m_worker->Wait();
    m_worker.reset();
}
