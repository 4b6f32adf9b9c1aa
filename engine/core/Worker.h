#pragma once
// A worker thread of the engine: the base of the three transport workers.

#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

class TEngineMetrics;
class TWorkerControl;

class TWorker
{
public:
    explicit TWorker(TWorkerControl& control);
    // Terminates and waits for the thread. A derived worker calls Terminate() and Wait() in its own
    // destructor, before its members go.
    virtual ~TWorker();
    TWorker(const TWorker&) = delete;
    TWorker& operator=(const TWorker&) = delete;

    // Starts the thread; `onFinished` runs on the worker thread when Execute() has returned.
    void Start(std::function<void()> onFinished = {});
    // Asks the thread to end at its next check of Terminated().
    void Terminate() { m_terminated = true; }
    // Waits until the thread has ended.
    void Wait();

protected:
    virtual void Execute() = 0;
    bool Terminated() const { return m_terminated; }
    TWorkerControl& Control() { return m_control; }

private:
    TWorkerControl& m_control;
    std::thread m_thread;
    std::atomic<bool> m_terminated{false};
};

// The worker of a transport: "socket" and "soap" exactly as written, anything else the web service. It
// feeds `metrics`, which must outlive it.
std::unique_ptr<TWorker> CreateWorker(const QString& method, TWorkerControl& control,
                                      TEngineMetrics& metrics);
