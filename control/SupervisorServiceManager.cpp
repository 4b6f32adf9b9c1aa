#include "SupervisorServiceManager.h"

#include "ProcessTable.h"
#include "ServiceUser.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSaveFile>
#include <QStandardPaths>
#include <QThread>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <vector>

extern char** environ;

namespace {

// How long a start waits for the new engine to record itself (the historic wait hint).
constexpr int startWaitMs = 5000;

QString errnoText()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

// A word for /bin/sh, as cron runs the line; "%" is cron's own line break.
QString shellWord(const QString& text)
{
    QString word = text;
    word.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
    word.replace(QLatin1Char('%'), QStringLiteral("\\%"));
    return QLatin1Char('\'') + word + QLatin1Char('\'');
}

} // namespace

TSupervisorServiceManager::TSupervisorServiceManager(TServiceSetup setup)
    : TServiceManager(std::move(setup)), m_stateFile(m_setup.appPath, m_setup.serviceName)
{
}

QString TSupervisorServiceManager::MarkerPath() const
{
    return m_setup.appPath + QStringLiteral("run/") + m_setup.serviceName + QStringLiteral(".installed");
}

QString TSupervisorServiceManager::SupervisorPath() const
{
    return m_setup.appPath + QStringLiteral("run/") + m_setup.serviceName + QStringLiteral(".supervisor");
}

bool TSupervisorServiceManager::HasMarker() const
{
    // The marker names the folder it was written for: a copy of the folder elsewhere is not installed.
    QFile marker(MarkerPath());
    if (!marker.open(QIODevice::ReadOnly))
        return false;
    const QList<QByteArray> lines = marker.read(4096).split('\n');
    for (const QByteArray& line : lines)
        if (line.startsWith("folder="))
            return SameFolderPath(QFile::decodeName(line.mid(7))) == SameFolderPath(m_setup.appPath);
    return false;
}

bool TSupervisorServiceManager::IsInstalled()
{
    // A package installs the service with its unit, whether systemd runs or not.
    return HasMarker() || !m_setup.PackagedUnitPath().isEmpty();
}

qint64 TSupervisorServiceManager::RunningPid() const
{
    const auto record = m_stateFile.Read();
    if (!record || !IsProcessRunning(record->pid, m_setup.exeName))
        return 0;
    return record->pid;
}

std::optional<TSupervisorRecord> TSupervisorServiceManager::ReadSupervisor() const
{
    QFile file(SupervisorPath());
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    TSupervisorRecord record;
    const QList<QByteArray> lines = file.read(4096).split('\n');
    for (const QByteArray& line : lines) {
        if (line.startsWith("pid="))
            record.pid = line.mid(4).trimmed().toLongLong();
        else if (line.startsWith("engine="))
            record.engine = line.mid(7).trimmed().toLongLong();
        else if (line.startsWith("restarting="))
            record.restarting = line.mid(11).trimmed() == "1";
    }
    if (record.pid <= 0)
        return std::nullopt;
    return record;
}

bool TSupervisorServiceManager::WriteSupervisor(const TSupervisorRecord& record) const
{
    QSaveFile file(SupervisorPath());
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write("pid=" + QByteArray::number(record.pid) + "\nengine=" + QByteArray::number(record.engine) +
               "\nrestarting=" + (record.restarting ? "1" : "0") + '\n');
    return file.commit();
}

qint64 TSupervisorServiceManager::SupervisorPid() const
{
    const auto record = ReadSupervisor();
    if (!record || !IsProcessRunning(record->pid, m_setup.exeName))
        return 0;
    return record->pid;
}

QString TSupervisorServiceManager::StatusText()
{
    if (!IsInstalled())
        return ServiceQueryErrorText();
    const auto record = m_stateFile.Read();
    if (record && IsProcessRunning(record->pid, m_setup.exeName))
        return ServiceStateText(record->state);
    // No engine, but its supervisor waits to start it again: as systemd's "activating (auto-restart)".
    const auto supervisor = ReadSupervisor();
    if (supervisor && supervisor->restarting && IsProcessRunning(supervisor->pid, m_setup.exeName))
        return ServiceStateText(TServiceState::StartPending);
    // An engine that died without recording its end (killed, crashed) is stopped.
    return ServiceStateText(TServiceState::Stopped);
}

bool TSupervisorServiceManager::Start(QString* error)
{
    if (!IsInstalled()) {
        SetError(error, QStringLiteral("服务未安装"));
        return false;
    }
    if (RunningPid() != 0 || SupervisorPid() != 0)
        return true;
    const qint64 pid = spawnDetached(error);
    if (pid == 0)
        return false;
    // Like the historic start, return once the engine has taken over: it has recorded itself, or it has
    // already ended (a refused start, a second copy), or its supervisor has.
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < startWaitMs) {
        const auto supervisor = ReadSupervisor();
        const TProcessEntry process = ReadProcess(pid);
        if (process.pid == 0 || process.zombie)
            break;
        if (supervisor && supervisor->pid == pid && supervisor->engine > 0) {
            const auto record = m_stateFile.Read();
            const TProcessEntry engine = ReadProcess(supervisor->engine);
            if ((record && record->pid == supervisor->engine) || engine.pid == 0 || engine.zombie)
                break;
        }
        QThread::msleep(20);
    }
    return true;
}

qint64 TSupervisorServiceManager::spawnDetached(QString* error) const
{
    // Everything the children need is prepared before fork: between fork and exec only async-signal-safe
    // calls are allowed, since the caller may have other threads.
    const QByteArray exe = QFile::encodeName(m_setup.ExePath());
    const QByteArray superviseSwitch = "-supervise";
    const QByteArray home = "ZUVO_HOME=" + QFile::encodeName(m_setup.appPath);
    const QByteArray folder = QFile::encodeName(m_setup.appPath);
    std::vector<char*> argv{const_cast<char*>(exe.constData()),
                            const_cast<char*>(superviseSwitch.constData()), nullptr};
    std::vector<char*> envp;
    for (char** e = environ; e && *e; ++e)
        if (std::strncmp(*e, "ZUVO_HOME=", 10) != 0 && std::strncmp(*e, "NOTIFY_SOCKET=", 14) != 0)
            envp.push_back(*e);
    envp.push_back(const_cast<char*>(home.constData()));
    envp.push_back(nullptr);
    // Root starts the engine as the service user, as the unit's User= line does under systemd: every file
    // the engine creates is then its own.
    const TServiceUser user = ::geteuid() == 0 ? ServiceUserOf(m_setup.appPath) : TServiceUser{};

    if (::access(exe.constData(), X_OK) != 0) {
        SetError(error, errnoText() + QStringLiteral(": ") + m_setup.ExePath());
        return 0;
    }
    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) {
        SetError(error, errnoText());
        return 0;
    }
    const pid_t middle = ::fork();
    if (middle < 0) {
        SetError(error, errnoText());
        ::close(pipeFds[0]);
        ::close(pipeFds[1]);
        return 0;
    }
    if (middle == 0) {
        // The middle child leaves the caller's session and exits at once, so that the supervisor is
        // adopted by init and never becomes the caller's zombie.
        ::setsid();
        const pid_t child = ::fork();
        if (child == 0) {
            sigset_t none;
            sigemptyset(&none);
            ::sigprocmask(SIG_SETMASK, &none, nullptr);
            if (user.IsSet() && (::setgroups(user.groups.size(), user.groups.data()) != 0 ||
                                 ::setgid(user.gid) != 0 || ::setuid(user.uid) != 0))
                ::_exit(126);
            // In the program folder, as the unit's WorkingDirectory=.
            (void)!::chdir(folder.constData());
            const int devNull = ::open("/dev/null", O_RDWR);
            ::dup2(devNull, 0);
            ::dup2(devNull, 1);
            ::dup2(devNull, 2);
            ::close_range(3, ~0U, 0);
            ::execve(argv[0], argv.data(), envp.data());
            ::_exit(127);
        }
        const pid_t sent = child > 0 ? child : 0;
        (void)!::write(pipeFds[1], &sent, sizeof sent);
        ::_exit(0);
    }
    ::close(pipeFds[1]);
    pid_t child = 0;
    const ssize_t n = ::read(pipeFds[0], &child, sizeof child);
    ::close(pipeFds[0]);
    int status = 0;
    ::waitpid(middle, &status, 0);
    if (n != sizeof child || child <= 0) {
        SetError(error, QStringLiteral("无法启动 ") + m_setup.ExePath());
        return 0;
    }
    return child;
}

bool TSupervisorServiceManager::signalEngine(int signal, QString* error)
{
    if (!IsInstalled()) {
        SetError(error, QStringLiteral("服务未安装"));
        return false;
    }
    const qint64 pid = RunningPid();
    if (pid == 0) {
        SetError(error, QStringLiteral("服务未运行"));
        return false;
    }
    if (::kill(static_cast<pid_t>(pid), signal) != 0) {
        SetError(error, errnoText());
        return false;
    }
    return true;
}

bool TSupervisorServiceManager::Stop(QString* error)
{
    // Through the supervisor, which then starts nothing again (also when it is waiting to restart a
    // failed engine) and passes the stop on to the engine.
    const qint64 supervisor = IsInstalled() ? SupervisorPid() : 0;
    if (supervisor != 0) {
        if (::kill(static_cast<pid_t>(supervisor), SIGTERM) != 0) {
            SetError(error, errnoText());
            return false;
        }
        return true;
    }
    return signalEngine(SIGTERM, error);
}

bool TSupervisorServiceManager::Pause(QString* error)
{
    return signalEngine(SIGUSR1, error);
}

bool TSupervisorServiceManager::Continue(QString* error)
{
    return signalEngine(SIGUSR2, error);
}

bool TSupervisorServiceManager::Install(QString* error)
{
    // Run by root as a rule: run/ and the marker go to the service user, so that the engine can create
    // its lock, state and spools beside them.
    const QString folder = m_setup.appPath + QStringLiteral("run");
    if (!MakeServiceFolder(folder, m_setup.appPath)) {
        SetError(error, QStringLiteral("无法创建 ") + folder);
        return false;
    }
    QSaveFile marker(MarkerPath());
    if (!marker.open(QIODevice::WriteOnly) ||
        marker.write("folder=" + QFile::encodeName(m_setup.appPath) + '\n') < 0 || !marker.commit()) {
        SetError(error, marker.errorString() + QStringLiteral(": ") + MarkerPath());
        return false;
    }
    GiveToServiceUser(MarkerPath(), m_setup.appPath);
    return true;
}

bool TSupervisorServiceManager::Uninstall(QString* error)
{
    if (!HasMarker()) {
        const QString packaged = m_setup.PackagedUnitPath();
        SetError(error, packaged.isEmpty()
                            ? QStringLiteral("服务未安装: ") + MarkerPath()
                            : QStringLiteral("服务由软件包安装, 请用软件包管理器卸载: ") + packaged);
        return false;
    }
    // Once the marker is gone nothing could stop the engine through the service any more.
    if (RunningPid() != 0 || SupervisorPid() != 0)
        Stop();
    if (!QFile::remove(MarkerPath())) {
        SetError(error, QStringLiteral("无法删除 ") + MarkerPath());
        return false;
    }
    QString cronError;
    RemoveBootLine(&cronError);
    return true;
}

QString TSupervisorServiceManager::BootLine() const
{
    return QStringLiteral("@reboot ZUVO_HOME=") + shellWord(m_setup.appPath) + QLatin1Char(' ') +
           shellWord(m_setup.ExePath()) + QStringLiteral(" -start");
}

QString TSupervisorServiceManager::BootUser() const
{
    const TServiceUser user = ServiceUserOf(m_setup.appPath);
    return user.IsSet() ? user.name : QStringLiteral("root");
}

bool TSupervisorServiceManager::crontab(const QStringList& arguments, const QByteArray& input,
                                        QByteArray* output, QString* error) const
{
    const QString program = QStandardPaths::findExecutable(QStringLiteral("crontab"));
    if (program.isEmpty()) {
        SetError(error, QStringLiteral("找不到 crontab (cron 未安装)"));
        return false;
    }
    QStringList all;
    // Another user's crontab needs root; one's own is written without -u.
    const TServiceUser user = ServiceUserOf(m_setup.appPath);
    if (::geteuid() == 0 && user.IsSet())
        all << QStringLiteral("-u") << user.name;
    all << arguments;
    QProcess process;
    process.start(program, all);
    if (!process.waitForStarted(10000)) {
        SetError(error, process.errorString());
        return false;
    }
    process.write(input);
    process.closeWriteChannel();
    if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0) {
        SetError(error, QStringLiteral("crontab ") + all.join(QLatin1Char(' ')) + QStringLiteral(": ") +
                            QString::fromLocal8Bit(process.readAllStandardError()).trimmed());
        return false;
    }
    if (output)
        *output = process.readAllStandardOutput();
    return true;
}

bool TSupervisorServiceManager::AddBootLine(QString* error)
{
    QByteArray table;
    // "crontab -l" fails for a user without a crontab: that is an empty one.
    QString listError;
    crontab({QStringLiteral("-l")}, {}, &table, &listError);
    if (listError.contains(QStringLiteral("cron 未安装"))) {
        SetError(error, listError);
        return false;
    }
    const QByteArray line = BootLine().toUtf8();
    if (table.split('\n').contains(line))
        return true;
    if (!table.isEmpty() && !table.endsWith('\n'))
        table += '\n';
    return crontab({QStringLiteral("-")}, table + line + '\n', nullptr, error);
}

bool TSupervisorServiceManager::RemoveBootLine(QString* error)
{
    QByteArray table;
    if (!crontab({QStringLiteral("-l")}, {}, &table, error))
        return false;
    const QByteArray line = BootLine().toUtf8();
    QList<QByteArray> lines = table.split('\n');
    if (!lines.contains(line))
        return true;
    lines.removeAll(line);
    QByteArray rest = lines.join('\n');
    if (!rest.isEmpty() && !rest.endsWith('\n'))
        rest += '\n';
    return crontab({QStringLiteral("-")}, rest, nullptr, error);
}
