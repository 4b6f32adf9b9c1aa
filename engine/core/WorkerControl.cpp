/*
 * Keeps the pause flag under one mutex. CheckPoint waits on a condition variable that Continue and
 * ReleaseForStop wake, and the wait also ends once the global IsStop flag is raised.
 */
#include "WorkerControl.h"

#include "Global.h"

namespace {

bool stopRaised()
{
    return Global && Global->IsStop.load();
}

} // namespace

void TWorkerControl::Pause()
{
    std::lock_guard guard(m_lock);
    m_paused = true;
}

void TWorkerControl::Continue()
{
    {
        std::lock_guard guard(m_lock);
        m_paused = false;
    }
    m_wake.notify_all();
}

void TWorkerControl::ReleaseForStop()
{
    {
        // Taking the lock once means a worker that has just tested the wait condition is already
        // waiting, so this wake is not lost.
        std::lock_guard guard(m_lock);
    }
    m_wake.notify_all();
}

void TWorkerControl::CheckPoint()
{
    std::unique_lock guard(m_lock);
    if (!m_paused || stopRaised())
        return;
    m_halted = true;
    m_wake.wait(guard, [this] { return !m_paused || stopRaised(); });
    m_halted = false;
}

bool TWorkerControl::IsHalted() const
{
    std::lock_guard guard(m_lock);
    return m_halted;
}
