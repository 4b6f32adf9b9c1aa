#pragma once
// The engine's service as the platform's service manager sees it: status, start, stop, pause and
// continue, installation and removal. Two backends: systemd where it runs, and a supervisor of our own
// (a detached supervisor process, pid and state in run/<service>.state, signals) where it does not.

#include <QString>
#include <QStringList>

#include <memory>

// What a backend needs to know about the installation.
struct TServiceSetup
{
    QString serviceName = QStringLiteral("QVService");
    QString displayName = QStringLiteral("短信引擎");
    QString appPath;                                   // program folder, trailing "/"
    QString exeName = QStringLiteral("ZuvoEngineSVC"); // the engine's executable in the program folder
    QString unitDir = QStringLiteral("/etc/systemd/system");
    // Where a system package puts its units. A unit there that runs this folder's engine installs the
    // service as -install would: it counts as installed under both backends.
    QStringList packagedUnitDirs = {QStringLiteral("/lib/systemd/system"),
                                    QStringLiteral("/usr/lib/systemd/system")};
    // Present exactly when systemd is the running init system.
    QString systemdProbe = QStringLiteral("/run/systemd/system");
    // "systemd" or "supervisor" forces a backend; empty chooses by the probe.
    QString backend;

    // The setup of a program folder, with two overrides from the environment: ZUVO_UNIT_DIR (where the
    // unit file goes) and ZUVO_SERVICE_MANAGER ("systemd" or "supervisor").
    static TServiceSetup FromEnvironment(const QString& appPath,
                                         const QString& serviceName = QStringLiteral("QVService"));

    QString UnitName() const { return serviceName + QStringLiteral(".service"); }
    QString UnitPath() const;
    // The packaged unit whose WorkingDirectory is this program folder; empty when there is none.
    QString PackagedUnitPath() const;
    QString ExePath() const { return appPath + exeName; }
    bool SystemdAvailable() const;
};

class TServiceManager
{
public:
    virtual ~TServiceManager() = default;

    // "systemd" or "supervisor".
    virtual QString BackendName() const = 0;
    virtual bool IsInstalled() = 0;
    // Whether the service is there, told apart from a manager that cannot be asked (systemctl missing,
    // the system bus down, a refusal): `error` then receives the manager's reason.
    enum class Presence
    {
        Installed,
        Missing,
        ManagerFailed,
    };
    virtual Presence Probe(QString* error = nullptr);
    // "获取错误" when not installed (or the manager cannot be asked), one of the seven state texts, or
    // "未知".
    virtual QString StatusText() = 0;
    // Each returns whether the request was accepted; none waits for the state it asks for. `error`
    // receives a reason for a refusal when given.
    virtual bool Start(QString* error = nullptr) = 0;
    virtual bool Stop(QString* error = nullptr) = 0;
    virtual bool Pause(QString* error = nullptr) = 0;
    virtual bool Continue(QString* error = nullptr) = 0;
    // Writes the unit file and registers it for automatic start; Uninstall removes both.
    virtual bool Install(QString* error = nullptr) = 0;
    virtual bool Uninstall(QString* error = nullptr) = 0;
    // What an installation writes: the unit file under systemd, the marker in run/ under the supervisor.
    virtual QString InstalledPath() const { return m_setup.UnitPath(); }

    const TServiceSetup& Setup() const { return m_setup; }

protected:
    explicit TServiceManager(TServiceSetup setup) : m_setup(std::move(setup)) {}
    static void SetError(QString* error, const QString& text)
    {
        if (error)
            *error = text;
    }

    TServiceSetup m_setup;
};

// A folder as one spelling, whether it was reached through a symbolic link (ZUVO_HOME, a shell's working
// folder) or as the executable's real folder.
QString SameFolderPath(const QString& path);

// The backend for the setup: the forced one, else systemd when it runs, else the supervisor.
std::unique_ptr<TServiceManager> CreateServiceManager(const TServiceSetup& setup);
