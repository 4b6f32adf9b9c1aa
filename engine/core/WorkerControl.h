#pragma once
// Pause and stop control between the service host and its worker.

#include <condition_variable>
#include <mutex>

// The worker halts only at its check points, where it holds no lock, database call or remote call; a
// pause therefore takes effect at the worker's next check point. Stop is the settings' IsStop flag:
// raising it and calling ReleaseForStop() lets a halted worker go on to its end.
class TWorkerControl
{
public:
    void Pause();
    void Continue();
    // Wakes a halted worker after IsStop was raised.
    void ReleaseForStop();

    // Called by the worker between steps: blocks while paused, until continued or stopped.
    void CheckPoint();

    // True while the worker waits at a check point because of a pause.
    bool IsHalted() const;

private:
    mutable std::mutex m_lock;
    std::condition_variable m_wake;
    bool m_paused = false;
    bool m_halted = false;
};
