/*
 * Runs gateway calls on up to m_size threads. Start queues a task and adds a thread when none is
 * idle; each thread takes tasks, runs m_submit without the lock and queues the result. Next hands
 * the results out in the order the calls end. One mutex guards both queues, the idle count and the
 * stop flag.
 */
#include "CallPool.h"

TCallPool::TCallPool(int size, std::function<QString(const TBatch&)> submit)
    : m_size(size < 1 ? 1 : size), m_submit(std::move(submit))
{
}

TCallPool::~TCallPool()
{
    {
        std::lock_guard lock(m_lock);
        m_stopping = true;
    }
    m_work.notify_all();
    for (std::thread& t : m_threads)
        t.join();
}

void TCallPool::Start(qint64 call, const TBatch& batch)
{
    {
        std::lock_guard lock(m_lock);
        m_tasks.push_back(Task{call, batch});
        // A thread of its own for every call that may run at once, made when first needed.
        if (m_idle == 0 && static_cast<int>(m_threads.size()) < m_size)
            m_threads.emplace_back([this] { run(); });
    }
    m_work.notify_one();
}

TCallPool::Result TCallPool::Next()
{
    std::unique_lock lock(m_lock);
    m_done.wait(lock, [this] { return !m_results.empty(); });
    Result result = std::move(m_results.front());
    m_results.pop_front();
    return result;
}

void TCallPool::run()
{
    std::unique_lock lock(m_lock);
    for (;;) {
        // Counted idle before waiting, so that Start makes no new thread while this one can take
        // the task.
        ++m_idle;
        m_work.wait(lock, [this] { return m_stopping || !m_tasks.empty(); });
        --m_idle;
        // Tasks still queued at a stop are run before the thread ends.
        if (m_tasks.empty())
            return; // stopping
        Task task = std::move(m_tasks.front());
        m_tasks.pop_front();
        // Unlocked during the call, so that other threads and Start go on meanwhile.
        lock.unlock();
        Result result{task.call, {}, nullptr};
        try {
            result.answer = m_submit(task.batch);
        } catch (...) {
            result.failure = std::current_exception();
        }
        lock.lock();
        m_results.push_back(std::move(result));
        m_done.notify_one();
    }
}
