#include "Worker.h"

TWorker::TWorker(TWorkerControl& control) : m_control(control) {}

TWorker::~TWorker()
{
    // A derived worker must have been waited for before its own members go; this is the last guard.
    Terminate();
    Wait();
}

void TWorker::Start(std::function<void()> onFinished)
{
    m_thread = std::thread([this, done = std::move(onFinished)] {
        Execute();
        if (done)
            done();
    });
}

void TWorker::Wait()
{
    if (m_thread.joinable() && m_thread.get_id() != std::this_thread::get_id())
        m_thread.join();
}
