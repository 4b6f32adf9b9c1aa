#pragma once
// The processes of the machine as /proc shows them, matched by executable name.

#include <QList>
#include <QString>

struct TProcessEntry
{
    qint64 pid = 0;
    QString exePath; // the target of /proc/<pid>/exe (empty when unreadable)
    QString argv0;   // the first word of /proc/<pid>/cmdline: the name the process was started under
    bool zombie = false;
};

// Every process that this user can see; zombies included, flagged.
QList<TProcessEntry> ListProcesses();
// The entry of one process, or an entry with pid 0 when the process does not exist.
TProcessEntry ReadProcess(qint64 pid);

// True when `name` equals, without regard to case, the process's executable path or its last path
// component, or the name it was started under (a symbolic link's name) or that name's last component.
bool ProcessMatchesName(const TProcessEntry& entry, const QString& name);
// True when the process exists, is not a zombie, and matches `name`.
bool IsProcessRunning(qint64 pid, const QString& name);

// Sends `signal` to every process matching `name` except the caller itself (signal 0 only counts them)
// and returns how many matched; `lastResult` receives the result of the last kill (true when none).
int SignalProcessesByName(const QString& name, int signal, bool* lastResult = nullptr);
// Kills (SIGKILL) every process matching `name` except the caller itself. The result is that of the
// last kill; true when no process matched.
bool KillProcessByName(const QString& name);
