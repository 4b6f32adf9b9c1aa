#pragma once
// The service without systemd (containers, CI, a machine with another init): the service is installed
// for one program folder by a marker in its run/ folder; a start runs "ZuvoEngineSVC -supervise"
// detached, a small supervisor process that runs the engine ("-run") and starts it again after a failure;
// the engine records its pid and state in run/<service>.state and is stopped, paused and continued with
// signals. A system package's unit for the folder installs the service as well. Nothing starts it at
// boot unless asked: an @reboot line in the service user's crontab.

#include "ServiceManager.h"
#include "ServiceStateFile.h"

#include <optional>

// What the supervisor process records in run/<service>.supervisor: its own pid, its current engine's, and
// whether it waits to start a failed engine again.
struct TSupervisorRecord
{
    qint64 pid = 0;
    qint64 engine = 0;
    bool restarting = false;
};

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
    // Writes the marker (and run/) as the service user's; the boot line only through AddBootLine.
    bool Install(QString* error = nullptr) override;
    // Stops a running engine, removes the marker and the boot line.
    bool Uninstall(QString* error = nullptr) override;
    QString InstalledPath() const override { return MarkerPath(); }

    QString MarkerPath() const;
    // Whether the marker names this folder (a packaged unit installs the service without one).
    bool HasMarker() const;
    QString SupervisorPath() const;
    // The pid of the running engine, 0 when none runs.
    qint64 RunningPid() const;
    // The pid of the running supervisor process, 0 when none runs.
    qint64 SupervisorPid() const;
    std::optional<TSupervisorRecord> ReadSupervisor() const;
    bool WriteSupervisor(const TSupervisorRecord& record) const;

    // The crontab line that starts the service at boot, and the user whose crontab holds it.
    QString BootLine() const;
    QString BootUser() const;
    // Adds the boot line to the crontab of BootUser() unless it is there; removes it.
    bool AddBootLine(QString* error = nullptr);
    bool RemoveBootLine(QString* error = nullptr);

private:
    bool signalEngine(int signal, QString* error);
    // Starts the supervisor process detached from this process and its session, as the service user
    // when this process is root; its pid, 0 on failure.
    qint64 spawnDetached(QString* error) const;
    bool crontab(const QStringList& arguments, const QByteArray& input, QByteArray* output,
                 QString* error) const;

    TServiceStateFile m_stateFile;
};
