#pragma once
// The service without systemd (containers, CI, a developer's machine): the installed unit file marks
// the service as installed, the engine runs as a detached process started with "-run", records its
// pid and state in run/<service>.state, and is stopped, paused and continued with signals.

#include "ServiceManager.h"
#include "ServiceStateFile.h"

class TSupervisorServiceManager : public TServiceManager
{
public:
    explicit TSupervisorServiceManager(TServiceSetup setup);

    QString BackendName() const override { return QStringLiteral("supervisor"); }
    bool IsInstalled() override;
    QString StatusText() override;
    bool Start(QString* error = nullptr) override;
    bool Stop(QString* error = nullptr) override;
    bool Pause(QString* error = nullptr) override;
    bool Continue(QString* error = nullptr) override;
    bool Install(QString* error = nullptr) override;
    bool Uninstall(QString* error = nullptr) override;

    // The pid of the running engine, 0 when none runs.
    qint64 RunningPid() const;

private:
    bool signalEngine(int signal, QString* error);
    // Starts the engine detached from this process and its session; its pid, 0 on failure.
    qint64 spawnDetached(QString* error) const;

    TServiceStateFile m_stateFile;
};
