/*
 * Drives the panel window's view and the stall check's automatic restart. The first timer polls
 * the status, the log's end and the lease, but only after RefreshState found a database and a
 * registration, and only while the window is shown; the second timer runs the stall check. A
 * restart moves from Stopping to Pausing to Starting and back to None, driven by stopFinished, a
 * 10-second single-shot pause and startFinished. A person's stop recorded after the restart began
 * cancels it, and PrepareExit holds the exit until readyToExit.
 */
#include "MainPanel.h"

#include "DailyLog.h"
#include "Global.h"
#include "LeaseInfo.h"
#include "LogTail.h"
#include "ServiceState.h"

#include <QDate>
#include <QDir>
#include <QFileInfo>

#include <mutex>

TMainPanel::TMainPanel(TGlobal& settings, TPrompt& prompt, QObject* parent)
    : QObject(parent), m_settings(settings), m_prompt(prompt), m_engine(settings.AppPath, prompt)
{
    m_timer1.setInterval(5000);
    m_timer2.setInterval(300000);
    connect(&m_timer1, &QTimer::timeout, this, &TMainPanel::StatusTick);
    connect(&m_timer2, &QTimer::timeout, this, [this] { RunStallCheck(); });
    connect(&m_engine, &TEngineControl::stopFinished, this, &TMainPanel::onStopFinished);
    connect(&m_engine, &TEngineControl::startFinished, this, &TMainPanel::onStartFinished);
    m_restartPause.setSingleShot(true);
    m_restartPause.setInterval(10000);
    connect(&m_restartPause, &QTimer::timeout, this, &TMainPanel::startRestart);
}

void TMainPanel::SetTimerPeriods(int statusMs, int stallMs)
{
    m_timer1.setInterval(statusMs);
    m_timer2.setInterval(stallMs);
}

bool TMainPanel::RefreshState()
{
    m_eTime = false;
    m_view.startEnabled = false;
    m_view.stopEnabled = false;
    m_timer1.stop();
    m_view.accountActions = !m_settings.CorpID.isEmpty();
    m_view.transport = QLatin1Char('[') + m_settings.method + QLatin1Char(']');
    bool result = false;
    if (m_settings.ConnStr.isEmpty()) {
        m_view.statusLine = QStringLiteral("请先配置数据库...");
    } else if (!m_settings.CorpID.isEmpty()) {
        m_eTime = true;
        m_timer1.start();
        StatusTick();
        result = true;
    } else {
        m_view.statusLine = QStringLiteral("请先注册...");
    }
    emit changed();
    return result;
}

void TMainPanel::StatusTick()
{
    // The status line ends in one to five dots, one more on each tick; after five the counter goes
    // back to 0.
    ++m_fInt;
    const QString status = m_engine.Status();
    m_view.startEnabled =
        status == ServiceStateText(TServiceState::Stopped) || status == ServiceQueryErrorText();
    m_view.stopEnabled = status == ServiceStateText(TServiceState::Running);
    m_view.statusLine = QStringLiteral("服务状态:") + status + QString(m_fInt, QLatin1Char('.'));
    if (m_fInt == 5)
        m_fInt = 0;
    readLogView();
    // The first tick always reads the lease, because the elapsed timer is not yet started.
    if (!m_leaseRead.isValid() || m_leaseRead.elapsed() >= LeaseReadMs)
        readLease();
    emit changed();
}

void TMainPanel::readLease()
{
    m_leaseRead.start();
    if (m_settings.ConnStr.isEmpty()) {
        m_view.leaseLine.clear();
        return;
    }
    TLeaseState lease;
    if ((m_leaseStore.isConnected() || m_leaseStore.connect(m_settings.ConnStr, m_settings.AppPath)) &&
        ReadLeaseState(m_leaseStore, TSqlDialect::FromDbType(m_settings.DBTYPE), m_settings.AppPath, lease)) {
        m_view.leaseLine = QStringLiteral("引擎租约:") + lease.Text();
        return;
    }
    m_view.leaseLine = QStringLiteral("引擎租约:无法读取 ") + m_leaseStore.lastError().text;
    // A failed read drops the connection, so the next read connects anew instead of reusing a
    // broken one.
    m_leaseStore.disconnect(); // afresh next time
}

void TMainPanel::readLogView()
{
    const QString path = LogFilePath(m_settings.AppPath, QDate::currentDate());
    std::optional<QString> text;
    {
        std::lock_guard<std::mutex> lock(m_settings.CS);
        text = ReadLogTail(path);
    }
    // A missing or unreadable file leaves the view as it was.
    if (text)
        m_view.logText = *text;
}

void TMainPanel::WindowShown()
{
    if (!m_eTime)
        return;
    m_timer1.start();
    StatusTick();
}

void TMainPanel::WindowHidden()
{
    m_timer1.stop();
}

void TMainPanel::SetStallCheckOn(bool on)
{
    if (on) {
        m_timer2.start();
    } else {
        m_timer2.stop();
        cancelRestart(QStringLiteral("停止5分钟检查"));
    }
}

TStallCheck::Outcome TMainPanel::RunStallCheck()
{
    // A restart still under way is not checked again.
    if (m_restart != TRestart::None)
        return TStallCheck::Outcome::Nothing;
    TStallCheck check(m_settings, m_now);
    const TStallCheck::Outcome outcome = check.Run(m_engine.Status());
    m_checkLines = check.Lines();
    switch (outcome) {
    case TStallCheck::Outcome::Start:
        m_checkStart = true;
        StartEngine();
        return outcome; // stallCheckDone follows the start
    case TStallCheck::Outcome::Restart:
        m_restart = TRestart::Stopping;
        // Milliseconds since the epoch, the same scale as LastPersonStop, so a person's stop at or
        // after this moment cancels the restart.
        m_restartSince = QDateTime::currentMSecsSinceEpoch();
        // The engine is stopped as Restart, not Person, so no stop record is written that would
        // make personStoppedSinceRestart cancel this very restart.
        m_engine.Stop(false, TEngineControl::StopBy::Restart);
        emit restartBegun();
        return outcome; // stallCheckDone follows the start
    default:
        break;
    }
    emit stallCheckDone(outcome);
    return outcome;
}

void TMainPanel::onStopFinished()
{
    if (m_restart != TRestart::Stopping)
        return;
    if (personStoppedSinceRestart()) {
        cancelRestart(QStringLiteral("服务已被停止"));
        return;
    }
    // The pause between stop and start runs on a timer: the window stays responsive. Ending the panel
    // skips it.
    if (m_exitPending) {
        startRestart();
        return;
    }
    // Pausing lets cancelRestart stop the pause; the timer's timeout calls startRestart, which
    // checks once more for a person's stop.
    m_restart = TRestart::Pausing;
    m_restartPause.start();
}

void TMainPanel::startRestart()
{
    if (personStoppedSinceRestart()) {
        cancelRestart(QStringLiteral("服务已被停止"));
        return;
    }
    m_restart = TRestart::Starting;
    StartEngine();
}

bool TMainPanel::personStoppedSinceRestart() const
{
    // A person who stopped the engine since the restart was decided (zuvoctl stop from a shell) wants it
    // stopped.
    return m_engine.LastPersonStop() >= m_restartSince;
}

void TMainPanel::cancelRestart(const QString& why)
{
    // A start already asked for is the engine's state the person sees next; a stop after it ends it.
    if (m_restart == TRestart::None || m_restart == TRestart::Starting)
        return;
    // Stopping the pause timer keeps a pending start from firing.
    m_restartPause.stop();
    m_restart = TRestart::None;
    const QString line = QStringLiteral("自动检查重启取消:") + why;
    WriteLog(line);
    m_checkLines.append(line);
    // Waiters get the Restart outcome even when it is cancelled, and a pending exit may then go
    // on.
    emit stallCheckDone(TStallCheck::Outcome::Restart);
    if (m_exitPending)
        emit readyToExit();
}

void TMainPanel::onStartFinished()
{
    // The status is refreshed at once only while the status timer is in use.
    if (m_eTime)
        StatusTick();
    if (m_checkStart) {
        m_checkStart = false;
        emit stallCheckDone(TStallCheck::Outcome::Start);
    }
    if (m_restart == TRestart::Starting) {
        m_restart = TRestart::None;
        emit stallCheckDone(TStallCheck::Outcome::Restart);
        if (m_exitPending)
            emit readyToExit();
    }
}

bool TMainPanel::PrepareExit()
{
    // True lets the panel exit now; false means it must wait for readyToExit, which comes once the
    // restart's start finished or the restart was cancelled.
    if (m_restart == TRestart::None)
        return true;
    m_exitPending = true;
    const QString line = QStringLiteral("自动检查重启:退出前启动服务");
    WriteLog(line);
    m_checkLines.append(line);
    // A pending pause is skipped, so the start comes at once.
    if (m_restart == TRestart::Pausing) {
        m_restartPause.stop();
        startRestart();
    }
    // Stopping: the start follows the stop at once; Starting: the start is under way.
    return false;
}

void TMainPanel::StartEngine()
{
    m_engine.StartInBackground();
}

bool TMainPanel::StopEngine(bool fromButton)
{
    // Any restart is cancelled first, so a pause's start cannot undo this stop; fromButton decides
    // whether errors are shown, and the stop is recorded as a person's.
    cancelRestart(QStringLiteral("停止服务"));
    return m_engine.Stop(fromButton);
}

QString TMainPanel::LogFolder()
{
    const QString folder = m_settings.AppPath + QStringLiteral("Log");
    // The prompt shows when the folder is missing, yet the path is still returned.
    if (!QDir(folder).exists())
        ShowInfo(m_prompt, QStringLiteral("没有日志"), true);
    return folder;
}

QString TMainPanel::HelpDocument() const
{
    return m_settings.AppPath + QStringLiteral("使用说明.html");
}

bool TMainPanel::OpenOnDesktop(const QString& path, const std::function<bool(const QString&)>& launch)
{
    // launch is called only for a path that exists; a missing path or a failed launch both show
    // the prompt and return false.
    if (QFileInfo::exists(path) && launch(path))
        return true;
    ShowInfo(m_prompt, QStringLiteral("无法打开:") + path);
    return false;
}
