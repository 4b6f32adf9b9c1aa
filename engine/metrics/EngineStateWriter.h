#pragma once
// Writes the engine's state and figures to run/engine-state.json every few seconds and at every change
// of the service's state, on a thread of its own.

#include "EngineStateFile.h"

#include <condition_variable>
#include <mutex>
#include <thread>

class TEngineMetrics;

class TEngineStateWriter
{
public:
    // `metricsUrl`: where the metrics are served, or empty.
    TEngineStateWriter(const QString& appPath, const TEngineMetrics& metrics, QString metricsUrl,
                       int periodMs);
    // Ends the thread; the file keeps the last state written.
    ~TEngineStateWriter();
    TEngineStateWriter(const TEngineStateWriter&) = delete;
    TEngineStateWriter& operator=(const TEngineStateWriter&) = delete;

    // The service's state ("running", ...; "stopped" with `stoppedBy`), written at once.
    void SetState(const QString& state, const QString& stoppedBy = {});

private:
    void loop();
    void write(std::unique_lock<std::mutex>& lock);

    TEngineStateFile m_file;
    const TEngineMetrics& m_metrics;
    QString m_url;
    int m_periodMs;
    std::mutex m_lock;
    std::condition_variable m_wake;
    QString m_state = QStringLiteral("starting");
    QString m_stoppedBy;
    bool m_stopping = false;
    bool m_failing = false;
    std::thread m_thread;
};
