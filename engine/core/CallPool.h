#pragma once
// Threads that make a worker's gateway calls side by side: each call runs on a thread of the pool, which
// keeps its own connections to the gateway alive across its calls (see TDM::clients). The worker starts
// calls and takes their results in the order they end; everything else (the journal, the rows, the log)
// stays on the worker's thread.

#include "Batch.h"

#include <QString>

#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

class TCallPool
{
public:
    struct Result
    {
        qint64 call = 0;            // the journal's number of the call, as started
        QString answer;             // when the call returned
        std::exception_ptr failure; // when it raised
    };

    // `size`: the calls that may run at once; `submit` makes one call (on a thread of the pool).
    TCallPool(int size, std::function<QString(const TBatch&)> submit);
    // Waits for the calls under way (their results are dropped: take them with Next first) and ends the
    // threads.
    ~TCallPool();
    TCallPool(const TCallPool&) = delete;
    TCallPool& operator=(const TCallPool&) = delete;

    // Starts the call `call` of `batch`; the caller keeps at most `size` started and not taken.
    void Start(qint64 call, const TBatch& batch);
    // Waits for a started call to end and returns its result.
    Result Next();

private:
    struct Task
    {
        qint64 call;
        TBatch batch;
    };
    void run();

    int m_size;
    std::function<QString(const TBatch&)> m_submit;
    std::mutex m_lock;
    std::condition_variable m_work;
    std::condition_variable m_done;
    std::deque<Task> m_tasks;
    std::deque<Result> m_results;
    std::vector<std::thread> m_threads;
    int m_idle = 0;
    bool m_stopping = false;
};
