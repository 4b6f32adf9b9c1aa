#pragma once
// The engine's command-line switches: each after "/" or "-", in any letter case.

#include <QStringList>

struct TCommandLine
{
    enum class Action
    {
        Run,
        Install,
        Uninstall,
        Status,
        Start,
        Stop,
        Pause,
        Continue,
        Probe,
        Account,
        Supervise,
        Help,
        Invalid
    };

    Action action = Action::Run;
    // Suppresses the confirmation of an install or uninstall.
    bool silent = false;
    // With -install where systemd does not run: also adds the boot line to the service user's crontab.
    bool boot = false;
    // The first argument that is not a known switch (for Invalid).
    QString invalid;
    // The account id after -account.
    QString account;

    // `arguments` without the program name. No action switch: Run, the service itself.
    static TCommandLine Parse(const QStringList& arguments);
    // Run is the service program proper and Supervise its supervisor; Install and Uninstall write the
    // service's registration; Probe only reads the settings and talks to the gateway; the others only
    // talk to the manager.
    bool IsControlAction() const;
};

// The usage text of the executable.
QString CommandLineUsage();
