#include "SupervisorServiceManager.h"

#include "ProcessTable.h"
#include "UnitFile.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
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

} // namespace

TSupervisorServiceManager::TSupervisorServiceManager(TServiceSetup setup)
    : TServiceManager(std::move(setup)), m_stateFile(m_setup.appPath, m_setup.serviceName)
{
}

bool TSupervisorServiceManager::IsInstalled()
{
    return QFileInfo::exists(m_setup.UnitPath());
}

qint64 TSupervisorServiceManager::RunningPid() const
{
    const auto record = m_stateFile.Read();
    if (!record || !IsProcessRunning(record->pid, m_setup.exeName))
        return 0;
    return record->pid;
}

QString TSupervisorServiceManager::StatusText()
{
    if (!IsInstalled())
        return ServiceQueryErrorText();
    const auto record = m_stateFile.Read();
    // An engine that died without recording its end (killed, crashed) is stopped.
    if (!record || !IsProcessRunning(record->pid, m_setup.exeName))
        return ServiceStateText(TServiceState::Stopped);
    return ServiceStateText(record->state);
}

bool TSupervisorServiceManager::Start(QString* error)
{
    if (!IsInstalled()) {
        SetError(error, QStringLiteral("服务未安装"));
        return false;
    }
    if (RunningPid() != 0)
        return true;
    const qint64 pid = spawnDetached(error);
    if (pid == 0)
        return false;
    // Like the historic start, return once the engine has taken over: it has recorded itself, or it has
    // already ended (a refused start, a second copy).
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < startWaitMs) {
        const auto record = m_stateFile.Read();
        const TProcessEntry process = ReadProcess(pid);
        if ((record && record->pid == pid) || process.pid == 0 || process.zombie)
            break;
        QThread::msleep(20);
    }
    return true;
}

qint64 TSupervisorServiceManager::spawnDetached(QString* error) const
{
    // Everything the children need is prepared before fork: between fork and exec only async-signal-safe
    // calls are allowed, since the caller may have other threads.
    const QByteArray exe = QFile::encodeName(m_setup.ExePath());
    const QByteArray errPath =
        QFile::encodeName(RuntimeFolder(m_setup.appPath) + m_setup.serviceName + QStringLiteral(".err"));
    const QByteArray runSwitch = "-run";
    const QByteArray home = "ZUVO_HOME=" + QFile::encodeName(m_setup.appPath);
    std::vector<char*> argv{const_cast<char*>(exe.constData()), const_cast<char*>(runSwitch.constData()),
                            nullptr};
    std::vector<char*> envp;
    for (char** e = environ; e && *e; ++e)
        if (std::strncmp(*e, "ZUVO_HOME=", 10) != 0 && std::strncmp(*e, "NOTIFY_SOCKET=", 14) != 0)
            envp.push_back(*e);
    envp.push_back(const_cast<char*>(home.constData()));
    envp.push_back(nullptr);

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
        // The middle child leaves the caller's session and exits at once, so that the engine is
        // adopted by init and never becomes the caller's zombie.
        ::setsid();
        const pid_t engine = ::fork();
        if (engine == 0) {
            sigset_t none;
            sigemptyset(&none);
            ::sigprocmask(SIG_SETMASK, &none, nullptr);
            const int devNull = ::open("/dev/null", O_RDWR);
            const int errFd = ::open(errPath.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            ::dup2(devNull, 0);
            ::dup2(devNull, 1);
            ::dup2(errFd >= 0 ? errFd : devNull, 2);
            ::close_range(3, ~0U, 0);
            ::execve(argv[0], argv.data(), envp.data());
            ::_exit(127);
        }
        const pid_t sent = engine > 0 ? engine : 0;
        (void)!::write(pipeFds[1], &sent, sizeof sent);
        ::_exit(0);
    }
    ::close(pipeFds[1]);
    pid_t engine = 0;
    const ssize_t n = ::read(pipeFds[0], &engine, sizeof engine);
    ::close(pipeFds[0]);
    int status = 0;
    ::waitpid(middle, &status, 0);
    if (n != sizeof engine || engine <= 0) {
        SetError(error, QStringLiteral("无法启动 ") + m_setup.ExePath());
        return 0;
    }
    return engine;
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
    RuntimeFolder(m_setup.appPath);
    return WriteUnitFile(m_setup, error);
}

bool TSupervisorServiceManager::Uninstall(QString* error)
{
    if (!IsInstalled()) {
        SetError(error, QStringLiteral("服务未安装: ") + m_setup.UnitPath());
        return false;
    }
    if (!QFile::remove(m_setup.UnitPath())) {
        SetError(error, QStringLiteral("无法删除 ") + m_setup.UnitPath());
        return false;
    }
    return true;
}
