/*
 * Runs the service object on one thread from start to stop. Control signals arrive through a
 * signalfd, and the worker's own end arrives through an eventfd that the worker thread writes; one
 * poll loop waits on both. Every state change goes to the state file, to systemd and to the
 * optional observer, mostly through report. BlockControlSignals must run before other threads
 * exist, or a signal may go to a thread that has not blocked it. Run returns ExitStopped for a
 * requested stop, ExitRefused for a refused start, and ExitWorkerEnded when the worker ends or a
 * descriptor cannot be made.
 */
#include "ServiceRunner.h"

#include "DailyLog.h"
#include "QVService.h"
#include "ServiceStateFile.h"
#include "SystemdNotify.h"

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/signalfd.h>
#include <unistd.h>

namespace {

// Both the blocking mask and the signalfd use this one set. A signalfd reads only signals that are
// blocked, so the two sets must match.
sigset_t controlSignals()
{
    sigset_t set;
    sigemptyset(&set);
    for (const int s : {SIGTERM, SIGINT, SIGUSR1, SIGUSR2})
        sigaddset(&set, s);
    return set;
}

// Owns a file descriptor.
class TFd
{
public:
    // Takes ownership of the descriptor. A negative value, from a failed call, is held but never
    // closed.
    explicit TFd(int fd) : m_fd(fd) {}
    ~TFd()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    TFd(const TFd&) = delete;
    TFd& operator=(const TFd&) = delete;
    int get() const { return m_fd; }

private:
    int m_fd;
};

} // namespace

TServiceRunner::TServiceRunner(TQVService& service, const TServiceStateFile& stateFile,
                               TSystemdNotify& notify, TStateObserver observer)
    : m_service(service), m_stateFile(stateFile), m_notify(notify), m_observer(std::move(observer))
{
}

bool TServiceRunner::BlockControlSignals()
{
    const sigset_t set = controlSignals();
    return ::pthread_sigmask(SIG_BLOCK, &set, nullptr) == 0;
}

// Writes the state file first, then the systemd status, then tells the observer. `stoppedBy` is
// empty except with Stopped.
void TServiceRunner::report(TServiceState state, const QString& stoppedBy)
{
    m_stateFile.Write(::getpid(), state);
    m_notify.Status(ServiceStateText(state));
    if (m_observer)
        m_observer(state, stoppedBy);
}

int TServiceRunner::Run()
{
    const sigset_t set = controlSignals();
    // The signals wait here only because BlockControlSignals blocked them earlier; without that,
    // SIGTERM would end the process through its default action.
    const TFd signalFd(::signalfd(-1, &set, SFD_CLOEXEC));
    // The worker's end is an event of this thread too: the worker thread only writes to the eventfd.
    const TFd workerEnded(::eventfd(0, EFD_CLOEXEC));
    if (signalFd.get() < 0 || workerEnded.get() < 0) {
        WriteLog(QStringLiteral("服务启动失败: ") + QString::fromLocal8Bit(std::strerror(errno)));
        // Failing to create either descriptor is reported as "refused" but exits with
        // ExitWorkerEnded, a failure status.
        report(TServiceState::Stopped, QStringLiteral("refused"));
        return ExitWorkerEnded;
    }

    report(TServiceState::StartPending);
    const int endFd = workerEnded.get();
    // This callback runs on the worker thread. It captures only the descriptor number and adds 1
    // to the eventfd counter, which wakes the poll below; the write's result is ignored.
    if (!m_service.ServiceStart([endFd] {
            const std::uint64_t one = 1;
            (void)!::write(endFd, &one, sizeof one);
        })) {
        report(TServiceState::Stopped, QStringLiteral("refused"));
        return ExitRefused;
    }
    // Running is announced with Ready instead of report, so that systemd receives READY=1 together
    // with the status. The state file and the observer get the same as through report.
    TServiceState state = TServiceState::Running;
    m_stateFile.Write(::getpid(), state);
    m_notify.Ready(ServiceStateText(state));
    if (m_observer)
        m_observer(state, {});

    for (;;) {
        pollfd fds[2] = {{signalFd.get(), POLLIN, 0}, {endFd, POLLIN, 0}};
        // No timeout. EINTR retries, and any other poll error leaves the loop and takes the
        // ordinary stop path below.
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        // The signal is handled first when both descriptors are ready. If that signal is not a
        // stop, the worker's end is seen on the next pass.
        if (fds[0].revents & POLLIN) {
            signalfd_siginfo info{};
            // A short read drops this event without changing state.
            if (::read(signalFd.get(), &info, sizeof info) != sizeof info)
                continue;
            const int signal = static_cast<int>(info.ssi_signo);
            if (signal == SIGTERM || signal == SIGINT)
                break;
            // Pause is accepted only from Running and continue only from Paused. A second SIGUSR1
            // while Paused, or SIGUSR2 while Running, is read and dropped. Each accepted request
            // passes through its pending state before the service is called.
            if (signal == SIGUSR1 && state == TServiceState::Running) {
                report(TServiceState::PausePending);
                m_service.ServicePause();
                state = TServiceState::Paused;
                report(state);
            } else if (signal == SIGUSR2 && state == TServiceState::Paused) {
                report(TServiceState::ContinuePending);
                m_service.ServiceContinue();
                state = TServiceState::Running;
                report(state);
            }
            continue;
        }
        if (fds[1].revents & POLLIN) {
            // The worker ended on its own (its start-up failed): the service ends with a failure
            // status, so that systemd or the panel's check starts it again.
            m_notify.Stopping(ServiceStateText(TServiceState::StopPending));
            m_stateFile.Write(::getpid(), TServiceState::StopPending);
            m_service.ServiceWorkerEnded();
            report(TServiceState::Stopped, QStringLiteral("worker"));
            return ExitWorkerEnded;
        }
    }

    // The stop path, reached by SIGTERM, SIGINT or a poll error: the worker is terminated and
    // waited for inside ServiceStop before Stopped is reported.
    m_stateFile.Write(::getpid(), TServiceState::StopPending);
    m_notify.Stopping(ServiceStateText(TServiceState::StopPending));
    m_service.ServiceStop();
    report(TServiceState::Stopped, QStringLiteral("request"));
    return ExitStopped;
}
