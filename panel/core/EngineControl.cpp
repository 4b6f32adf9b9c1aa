#include "EngineControl.h"

#include "ProcessTable.h"
#include "ServiceControl.h"

#include <QDateTime>

#include <csignal>

TEngineControl::TEngineControl(const QString& appPath, TPrompt& prompt, QObject* parent)
    : QObject(parent), m_appPath(appPath), m_prompt(prompt)
{
    m_finishTimer.setInterval(100);
    connect(&m_finishTimer, &QTimer::timeout, this, &TEngineControl::pollStop);
}

std::unique_ptr<TServiceManager> TEngineControl::Manager() const
{
    if (m_factory)
        return m_factory();
    return CreateServiceManager(TServiceSetup::FromEnvironment(m_appPath, svcname));
}

QString TEngineControl::Status() const
{
    return WinServiceStatus(*Manager());
}

bool TEngineControl::Start()
{
    // A stop still waiting for its stragglers would kill the engine started now.
    if (IsStopping())
        finishStop();
    return WinServiceStart(*Manager(), [this](const QString& text) { ShowInfo(m_prompt, text); });
}

bool TEngineControl::Stop(bool showErrors)
{
    const bool accepted =
        WinServiceStop(*Manager(), showErrors, [this](const QString& text) { ShowInfo(m_prompt, text); });
    // The engine ends its gateway call and its status update before it exits; killing it at once
    // could lose the outcome of a batch the gateway already took and send it again.
    SignalProcessesByName(EnginePath(), SIGTERM);
    m_stopDeadline = QDateTime::currentMSecsSinceEpoch() + m_graceMs;
    m_finishTimer.start();
    pollStop();
    return accepted;
}

void TEngineControl::pollStop()
{
    if (SignalProcessesByName(EnginePath(), 0) == 0 || QDateTime::currentMSecsSinceEpoch() >= m_stopDeadline)
        finishStop();
}

void TEngineControl::finishStop()
{
    if (!m_finishTimer.isActive())
        return;
    m_finishTimer.stop();
    KillProcessByName(EnginePath());
    emit stopFinished();
}
