/*
 * Runs the engine as a child process and starts it again after failures, until a stop signal
 * arrives, the exit is one that must not be retried, or the service is no longer installed. Run
 * blocks SIGTERM, SIGINT and SIGCHLD and reads them from a signalfd, so one poll waits for both
 * the engine's end and a stop request. Between restarts it waits a pause that doubles with each
 * failure in a row, and it records its own and the engine's process ids through the manager.
 */
#include "EngineSupervisor.h"

#include "DailyLog.h"
#include "ServiceRunner.h"
#include "SupervisorServiceManager.h"
#include "TimeScale.h"

#include <QElapsedTimer>
#include <QFile>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/signalfd.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Pause bounds in seconds before TimeScale is applied.
constexpr int firstPauseSeconds = 5;
constexpr int longestPauseSeconds = 300;
// An engine that ran this long before it failed starts the growing pause again from the first step.
constexpr int healthyRunSeconds = 600;

// Log text for a waitpid status: the signal number if the engine was killed, else its exit code.
QString describe(int waitStatus)
{
    if (WIFSIGNALED(waitStatus))
        return QStringLiteral("信号 ") + QString::number(WTERMSIG(waitStatus));
    return QStringLiteral("退出状态 ") + QString::number(WEXITSTATUS(waitStatus));
}

// Converts seconds to milliseconds under the time scale, never below 1 ms, so a scale of 0 still
// gives a positive timeout.
int scaledMs(int seconds)
{
    return static_cast<int>(std::max(1.0, seconds * 1000.0 * TimeScale()));
}

} // namespace

// Doubles from 5 s once per earlier failure until 300 is reached: 0 gives 5, 1 gives 10, 5 gives
// 160, 6 gives 320 clamped to 300.
int TEngineSupervisor::RestartPauseSeconds(int failuresInARow)
{
    int seconds = firstPauseSeconds;
    for (int i = 0; i < failuresInARow && seconds < longestPauseSeconds; ++i)
        seconds *= 2;
    return std::min(seconds, longestPauseSeconds);
}

// TERM, INT and KILL are final and any other signal restarts; the runner's stop, refusal and
// cannot-open codes and 2 are final, and any other exit code restarts.
bool TEngineSupervisor::Restarts(int waitStatus)
{
    if (WIFSIGNALED(waitStatus)) {
        const int signal = WTERMSIG(waitStatus);
        return signal != SIGTERM && signal != SIGINT && signal != SIGKILL;
    }
    if (!WIFEXITED(waitStatus))
        return false;
    switch (WEXITSTATUS(waitStatus)) {
    case TServiceRunner::ExitStopped:
    case TServiceRunner::ExitRefused:
    case TServiceRunner::ExitCannotOpen:
    case 2: // an unknown switch: the executable does not fit its supervisor
        return false;
    default:
        return true;
    }
}

TEngineSupervisor::TEngineSupervisor(TSupervisorServiceManager& manager) : m_manager(manager) {}

pid_t TEngineSupervisor::startEngine(int errFd) const
{
    const QByteArray exe = QFile::encodeName(m_manager.Setup().ExePath());
    const QByteArray runSwitch = "-run";
    // execv takes mutable pointers; the byte arrays stay alive in the child until the exec
    // replaces it.
    char* argv[] = {const_cast<char*>(exe.constData()), const_cast<char*>(runSwitch.constData()), nullptr};
    const pid_t pid = ::fork();
    if (pid == 0) {
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        // Early output goes to the .err file; descriptors from 3 up, the signalfd among them, are
        // closed so the engine holds none of the supervisor's files.
        if (errFd >= 0)
            ::dup2(errFd, 2);
        ::close_range(3, ~0U, 0);
        ::execv(argv[0], argv);
        ::_exit(127);
    }
    // A failed fork returns 0, which Run reports as unable to start; a failed exec instead exits
    // 127, which Restarts retries.
    return pid > 0 ? pid : 0;
}

int TEngineSupervisor::Run()
{
    sigset_t set;
    sigemptyset(&set);
    for (const int s : {SIGTERM, SIGINT, SIGCHLD})
        sigaddset(&set, s);
    ::sigprocmask(SIG_BLOCK, &set, nullptr);
    const int signalFd = ::signalfd(-1, &set, SFD_CLOEXEC);
    if (signalFd < 0)
        return 1;
    // The engines' standard error, for what they say before their log is open.
    const QByteArray errPath = QFile::encodeName(m_manager.Setup().appPath + QStringLiteral("run/") +
                                                 m_manager.Setup().serviceName + QStringLiteral(".err"));
    // On a failed open errFd stays -1 and the engines keep the supervisor's own standard error;
    // O_TRUNC empties the file at each supervisor start.
    const int errFd = ::open(errPath.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0640);

    bool stopping = false;
    int failuresInARow = 0;
    int result = 0;
    while (!stopping) {
        const pid_t engine = startEngine(errFd);
        if (engine == 0) {
            WriteLog(QStringLiteral("无法启动引擎: ") + QString::fromLocal8Bit(std::strerror(errno)));
            result = 1;
            break;
        }
        // Written before waiting so other processes can find the running engine's pid.
        m_manager.WriteSupervisor({::getpid(), engine, false});
        QElapsedTimer ran;
        ran.start();

        int status = 0;
        for (bool ended = false; !ended;) {
            pollfd fd{signalFd, POLLIN, 0};
            // An interrupted poll is retried; any other poll error leaves the wait with status
            // still 0.
            if (::poll(&fd, 1, -1) < 0 && errno != EINTR)
                break;
            signalfd_siginfo info{};
            if (::read(signalFd, &info, sizeof info) != sizeof info)
                continue;
            if (info.ssi_signo == SIGCHLD) {
                // Only this pid is reaped, without blocking; a SIGCHLD that does not reap it keeps
                // the loop waiting.
                ended = ::waitpid(engine, &status, WNOHANG) == engine;
            } else if (!stopping) {
                // Only the first TERM or INT is forwarded; afterwards the supervisor just waits
                // for the engine to exit.
                stopping = true;
                ::kill(engine, SIGTERM);
            }
        }
        // A requested stop ends supervision whatever the engine's exit status.
        if (stopping || !Restarts(status))
            break;
        // Uninstalled (or the folder gone) meanwhile: nothing to supervise any more.
        if (!m_manager.IsInstalled())
            break;
        // A run of 600 scaled seconds counts as healthy and resets the count, so the next pause is
        // 5 s again.
        if (ran.elapsed() >= static_cast<qint64>(scaledMs(healthyRunSeconds)))
            failuresInARow = 0;
        // Post-increment: the first failure uses 0 and pauses 5 s, the second 10 s.
        const int pause = RestartPauseSeconds(failuresInARow++);
        // Rewritten with no engine pid, since that engine has exited.
        m_manager.WriteSupervisor({::getpid(), 0, true});
        WriteLog(QStringLiteral("引擎异常结束(") + describe(status) + QStringLiteral("),") +
                 QString::number(pause) + QStringLiteral("秒后重新启动"));
        // The pause ends early only for a stop.
        QElapsedTimer waited;
        waited.start();
        while (!stopping) {
            const qint64 left = scaledMs(pause) - waited.elapsed();
            if (left <= 0)
                break;
            pollfd fd{signalFd, POLLIN, 0};
            // A timeout or an interrupted poll recomputes the time left, so the wait ends once the
            // scaled pause has passed.
            if (::poll(&fd, 1, static_cast<int>(left)) <= 0)
                continue;
            signalfd_siginfo info{};
            // A SIGCHLD during the pause is read and ignored; only TERM or INT cut it short.
            if (::read(signalFd, &info, sizeof info) == sizeof info && info.ssi_signo != SIGCHLD)
                stopping = true;
        }
    }
    // A supervisor started after this one (a start during the last moments here) keeps its record.
    const auto record = m_manager.ReadSupervisor();
    // Removed only while it still names this process.
    if (record && record->pid == ::getpid())
        QFile::remove(m_manager.SupervisorPath());
    if (errFd >= 0)
        ::close(errFd);
    ::close(signalFd);
    return result;
}
