/*
 * Keeps the engine's state file current from a background thread. The constructor starts a loop
 * that writes the state, then sleeps on the condition variable for the period or until the
 * destructor sets the stop flag. SetState writes at once on the caller's thread under the same
 * mutex, so the file is never written by two threads together.
 */
#include "EngineStateWriter.h"

#include "DailyLog.h"
#include "EngineMetrics.h"

#include <QCoreApplication>

#include <unistd.h>

#include <chrono>

TEngineStateWriter::TEngineStateWriter(const QString& appPath, const TEngineMetrics& metrics,
                                       QString metricsUrl, int periodMs)
    : m_file(appPath), m_metrics(metrics), m_url(std::move(metricsUrl)), m_periodMs(periodMs)
{
    // Started last, once every member the loop reads is set; the first write happens at once with
    // the state "starting".
    m_thread = std::thread([this] { loop(); });
}

TEngineStateWriter::~TEngineStateWriter()
{
    {
        // The flag is set under the lock so the wait's predicate cannot miss it between its check
        // and its sleep; the notify then ends the wait early rather than after a full period.
        std::lock_guard lock(m_lock);
        m_stopping = true;
    }
    m_wake.notify_one();
    m_thread.join();
}

void TEngineStateWriter::SetState(const QString& state, const QString& stoppedBy)
{
    std::unique_lock lock(m_lock);
    m_state = state;
    m_stoppedBy = stoppedBy;
    write(lock);
}

void TEngineStateWriter::loop()
{
    std::unique_lock lock(m_lock);
    while (!m_stopping) {
        write(lock);
        m_wake.wait_for(lock, std::chrono::milliseconds(m_periodMs), [this] { return m_stopping; });
    }
}

void TEngineStateWriter::write(std::unique_lock<std::mutex>&)
{
    TEngineState state;
    state.pid = ::getpid();
    state.written = QDateTime::currentDateTimeUtc();
    // Rounds the period up to whole seconds, at least 1: 100 ms gives 1, 5000 gives 5, 5001 gives
    // 6.
    state.periodSeconds = std::max(1, (m_periodMs + 999) / 1000);
    state.state = m_state;
    state.stoppedBy = m_stoppedBy;
    state.metricsUrl = m_url;
    state.metrics = m_metrics.ToJson();
    const bool written = m_file.Write(state);
    // A full disk or a run/ the engine may not write: told when it begins and when it ends.
    if (written == m_failing)
        WriteLog((written ? QStringLiteral("状态文件恢复写入:") : QStringLiteral("状态文件无法写入:")) +
                 m_file.Path());
    // Remembered so that only a change of outcome is logged: fail, fail, succeed gives two lines.
    m_failing = !written;
}
