/*
 * Reads the process table from /proc and selects processes by name. ReadProcess turns one pid
 * folder into a TProcessEntry holding the exe link target, the first cmdline word and a zombie
 * flag, with pid 0 meaning the process was not found. ListProcesses applies ReadProcess to every
 * numeric folder. The name functions then filter those entries by comparing, without regard to
 * case, against the full path or the last component of either the exe target or argv0.
 * SignalProcessesByName takes a fresh listing on each call.
 */
#include "ProcessTable.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <csignal>
#include <unistd.h>

namespace {

QString procFile(qint64 pid, const char* name)
{
    return QStringLiteral("/proc/") + QString::number(pid) + QLatin1Char('/') + QLatin1String(name);
}

QByteArray readSmall(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // Reads at most 8192 bytes. A file that cannot be opened, because the process is gone or
    // access is denied, yields an empty array.
    return file.read(8192);
}

// The state letter follows the command name in parentheses, which may itself contain blanks or ")".
bool isZombie(qint64 pid)
{
    const QByteArray stat = readSmall(procFile(pid, "stat"));
    const qsizetype close = stat.lastIndexOf(')');
    // In "42 (my) app) Z 1" the last ")" is at index 11, so index 13, past the blank, holds 'Z'.
    // Empty or truncated content gives false.
    return close >= 0 && close + 2 < stat.size() && stat.at(close + 2) == 'Z';
}

bool sameName(const QString& candidate, const QString& name)
{
    // An empty candidate, from an unreadable exe link or an empty cmdline, never matches, not even
    // an empty name.
    return !candidate.isEmpty() && candidate.compare(name, Qt::CaseInsensitive) == 0;
}

QString lastComponent(const QString& path)
{
    // With no "/", lastIndexOf gives -1, so mid(0) returns the whole string.
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

} // namespace

TProcessEntry ReadProcess(qint64 pid)
{
    TProcessEntry entry;
    // procFile(pid, "") yields "/proc/<pid>/", so this checks the pid's folder. A missing folder
    // leaves pid at 0, the not-found marker.
    if (pid <= 0 || !QFileInfo::exists(procFile(pid, "")))
        return entry;
    entry.pid = pid;
    QString exe = QFile::symLinkTarget(procFile(pid, "exe"));
    // The kernel appends " (deleted)" (10 characters) to the link target of a removed or replaced
    // executable. Chopping it lets such a process still match its path.
    if (exe.endsWith(QLatin1String(" (deleted)")))
        exe.chop(10);
    entry.exePath = exe;
    const QByteArray cmdline = readSmall(procFile(pid, "cmdline"));
    // cmdline is NUL-separated. Taking everything up to the first NUL gives argv[0], or the whole
    // content when there is no NUL.
    entry.argv0 =
        QFile::decodeName(cmdline.left(cmdline.indexOf('\0') < 0 ? cmdline.size() : cmdline.indexOf('\0')));
    entry.zombie = isZombie(pid);
    return entry;
}

QList<TProcessEntry> ListProcesses()
{
    QList<TProcessEntry> result;
    const QStringList names = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& name : names) {
        bool ok = false;
        const qint64 pid = name.toLongLong(&ok);
        if (!ok)
            continue;
        const TProcessEntry entry = ReadProcess(pid);
        // A process that exited between the folder listing and the read yields pid 0 and is
        // dropped.
        if (entry.pid != 0)
            result.append(entry);
    }
    return result;
}

bool ProcessMatchesName(const TProcessEntry& entry, const QString& name)
{
    if (name.isEmpty())
        return false;
    return sameName(entry.exePath, name) || sameName(lastComponent(entry.exePath), name) ||
           sameName(entry.argv0, name) || sameName(lastComponent(entry.argv0), name);
}

bool IsProcessRunning(qint64 pid, const QString& name)
{
    const TProcessEntry entry = ReadProcess(pid);
    return entry.pid != 0 && !entry.zombie && ProcessMatchesName(entry, name);
}

int SignalProcessesByName(const QString& name, int signal, bool* lastResult)
{
    int matched = 0;
    bool result = true;
    const qint64 self = ::getpid();
    const QList<TProcessEntry> processes = ListProcesses();
    for (const TProcessEntry& entry : processes) {
        // Skipping the caller's own pid keeps a program from signalling itself when it shares the
        // name. Zombies are neither signalled nor counted.
        if (entry.pid == self || entry.zombie || !ProcessMatchesName(entry, name))
            continue;
        ++matched;
        if (signal != 0)
            result = ::kill(static_cast<pid_t>(entry.pid), signal) == 0;
    }
    if (lastResult)
        *lastResult = result;
    return matched;
}

bool KillProcessByName(const QString& name)
{
    bool result = true;
    SignalProcessesByName(name, SIGKILL, &result);
    return result;
}
