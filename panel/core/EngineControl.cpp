#include "EngineControl.h"

#include "ProcessTable.h"
#include "ServiceControl.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <csignal>
#include <cstdio>

TEngineControl::TEngineControl(const QString& appPath, TPrompt& prompt, QObject* parent)
    : QObject(parent), m_appPath(appPath), m_prompt(prompt)
{
    m_finishTimer.setInterval(100);
    connect(&m_finishTimer, &QTimer::timeout, this, &TEngineControl::pollStop);
}

TEngineControl::~TEngineControl()
{
    if (m_startThread) {
        m_startThread->wait();
        delete m_startThread;
    }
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

void TEngineControl::StartInBackground()
{
    if (m_startThread)
        return;
    if (IsStopping())
        finishStop();
    // The manager is made here, on the caller's thread; the thread only uses it.
    std::shared_ptr<TServiceManager> manager = Manager();
    auto messages = std::make_shared<QStringList>();
    auto started = std::make_shared<bool>(false);
    m_startThread = QThread::create([manager, messages, started] {
        *started = WinServiceStart(*manager, [messages](const QString& text) { messages->append(text); });
    });
    connect(m_startThread, &QThread::finished, this, [this, messages, started] {
        m_startThread->deleteLater();
        m_startThread = nullptr;
        for (const QString& text : std::as_const(*messages))
            ShowInfo(m_prompt, text);
        emit startFinished(*started);
    });
    m_startThread->start();
}

bool TEngineControl::Stop(bool showErrors, StopBy by)
{
    // A start under way would bring up an engine behind this stop.
    if (m_startThread)
        m_startThread->wait();
    if (by == StopBy::Person)
        recordPersonStop();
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

QString TEngineControl::stopRecordPath() const
{
    return m_appPath + QStringLiteral("run/") + svcname + QStringLiteral(".stopped-by-person");
}

void TEngineControl::recordPersonStop() const
{
    // Only where the service keeps its state: run/ is the service user's, never created here. Replaced
    // by a rename, which any member of the folder's group may do whoever wrote the record before.
    const QString path = stopRecordPath();
    if (!QFileInfo(QFileInfo(path).absolutePath()).isDir())
        return;
    const QString temp = path + QLatin1Char('.') + QString::number(QCoreApplication::applicationPid());
    QFile file(temp);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return;
    const bool written = file.write(QByteArray::number(QDateTime::currentMSecsSinceEpoch()) + '\n') > 0;
    file.close();
    if (!written ||
        std::rename(QFile::encodeName(temp).constData(), QFile::encodeName(path).constData()) != 0)
        QFile::remove(temp);
}

qint64 TEngineControl::LastPersonStop() const
{
    QFile file(stopRecordPath());
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    return file.readLine(64).trimmed().toLongLong();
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
