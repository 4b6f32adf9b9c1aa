#pragma once
// The engine's service object: starts, stops, pauses and continues the one worker thread, chosen by the
// transport setting, and writes one log line per request.

#include "WorkerControl.h"

#include <QString>

#include <functional>
#include <memory>

class TWorker;

// Creates the worker of a transport (the engine passes CreateWorker; tests pass their own).
using TWorkerFactory =
    std::function<std::unique_ptr<TWorker>(const QString& method, TWorkerControl& control)>;

class TQVService
{
public:
    // `disconnectDatabase`, when given, runs at every stop once the worker has gone. The engine gives
    // none: its worker opens and closes its store connections on its own thread.
    explicit TQVService(TWorkerFactory createWorker, std::function<void()> disconnectDatabase = {});
    // ServiceDestroy.
    ~TQVService();
    TQVService(const TQVService&) = delete;
    TQVService& operator=(const TQVService&) = delete;

    // True (started) when the account and the connection string are set and the worker runs.
    // `onWorkerFinished` runs on the worker thread when the worker has ended, for whatever reason.
    bool ServiceStart(std::function<void()> onWorkerFinished = {});
    // Raises the stop flag, releases a halted worker, terminates and waits for it, disconnects.
    void ServiceStop();
    void ServicePause();
    void ServiceContinue();
    // Frees a worker still referenced (the process ends without a stop).
    void ServiceDestroy();
    // The worker ended on its own: logs it, frees it and disconnects, as a stop would.
    void ServiceWorkerEnded();

    bool HasWorker() const { return m_worker != nullptr; }
    TWorkerControl& Control() { return m_control; }

private:
    void freeWorker();

    TWorkerFactory m_createWorker;
    std::function<void()> m_disconnectDatabase;
    TWorkerControl m_control;
    // At most one worker exists; the transport it serves was chosen when it was created.
    std::unique_ptr<TWorker> m_worker;
};
