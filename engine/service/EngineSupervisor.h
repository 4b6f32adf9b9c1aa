#pragma once
// The supervisor process of the service where systemd does not run ("ZuvoEngineSVC -supervise", started
// detached by the supervisor backend): runs the engine ("-run") as its child and starts it again when it
// ends with a failure, after a pause that doubles with each failure in a row, as systemd's
// Restart=on-failure would. An engine that was stopped, refused its start or could not open its files
// is not started again; neither is one ended by SIGKILL, which only a person or the panel sends.

#include <sys/types.h>

class TSupervisorServiceManager;

class TEngineSupervisor
{
public:
    // The pause before the n-th restart in a row (n from 0), in seconds of real time: 5, 10, 20, ... 300.
    static int RestartPauseSeconds(int failuresInARow);
    // Whether an engine that ended with this wait status is started again.
    static bool Restarts(int waitStatus);

    explicit TEngineSupervisor(TSupervisorServiceManager& manager);

    // Runs until the engine ends for good or a SIGTERM or SIGINT arrives (passed on to the engine);
    // returns the process's exit status.
    int Run();

private:
    // Forks and executes the engine; its pid, or 0.
    pid_t startEngine(int errFd) const;

    TSupervisorServiceManager& m_manager;
};
