#pragma once
// The service thread: runs the service object from start to stop, taking its control requests from
// signals (SIGTERM and SIGINT stop, SIGUSR1 pauses, SIGUSR2 continues) and reporting every state to
// systemd and to the state file that the supervisor reads.

#include "ServiceState.h"

#include <QString>

#include <functional>

class TQVService;
class TServiceStateFile;
class TSystemdNotify;

class TServiceRunner
{
public:
    // Exit statuses of the service process.
    static constexpr int ExitStopped = 0;
    static constexpr int ExitWorkerEnded = 1;
    static constexpr int ExitRefused = 3;
    // A file the engine needs (its lock, run/, the settings, the log) cannot be opened: restarting cannot
    // help until its owner or mode is put right (RestartPreventExitStatus of the unit).
    static constexpr int ExitCannotOpen = 4;

    // Told of every state the service reports; with Stopped, why: "request" (a stop was asked for),
    // "worker" (the worker ended on its own) or "refused" (the start was refused).
    using TStateObserver = std::function<void(TServiceState state, const QString& stoppedBy)>;

    TServiceRunner(TQVService& service, const TServiceStateFile& stateFile, TSystemdNotify& notify,
                   TStateObserver observer = {});

    // Blocks the control signals in the calling thread; call before any other thread exists, so that
    // every thread inherits the mask and the signals reach only the service thread's queue.
    static bool BlockControlSignals();

    // Starts the service and answers requests until it stops; returns the process's exit status.
    int Run();

private:
    void report(TServiceState state, const QString& stoppedBy = {});

    TQVService& m_service;
    const TServiceStateFile& m_stateFile;
    TSystemdNotify& m_notify;
    TStateObserver m_observer;
};
