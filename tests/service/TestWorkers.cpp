/*
 * Implements the test workers. CreateTestWorker picks one of them by the method text; each
 * worker's Execute runs on the worker thread and writes fixed log lines that the tests search for.
 * The send worker loops on the control's check point and on the global stop flag, so a pause, a
 * terminate or a stop each reach it. The end worker logs once and returns, and the abort worker
 * ends the whole process.
 */
#include "TestWorkers.h"

#include "DailyLog.h"
#include "Global.h"
#include "TimeScale.h"
#include "WorkerControl.h"

#include <cstdlib>
#include <sys/resource.h>

namespace {

bool stopRequested()
{
    // With no Global loaded there is no stop flag to read, and that counts as no stop requested.
    return Global && Global->IsStop.load();
}

class TTestSendWorker : public TWorker
{
public:
    using TWorker::TWorker;
    ~TTestSendWorker() override
    {
        Terminate();
        Wait();
    }

protected:
    void Execute() override
    {
        while (!Terminated() && !stopRequested()) {
            // A pause holds the thread here; the check that follows lets a stop issued during the
            // pause end the loop without one more send.
            Control().CheckPoint();
            if (Terminated() || stopRequested())
                break;
            WriteLog(TestSendLine());
            // The engine's long waits are one-second steps that look at the stop flag, as here.
            int second = 0;
            // The wait is taken in one-second steps with the stop flag checked before each, so a
            // stop ends it within one step, however much of the wait is left.
            for (; second < 120 && !stopRequested(); ++second)
                ScaledSleepMs(1000);
            // second reaches 120 only when no stop came during the wait; after an early stop it
            // stays below 120 and the wait-ended line is not written.
            if (second == 120)
                WriteLog(TestWaitEndedLine());
        }
    }
};

class TTestEndWorker : public TWorker
{
public:
    using TWorker::TWorker;
    // No Terminate is needed, since Execute returns by itself after one log line.
    ~TTestEndWorker() override { Wait(); }

protected:
    void Execute() override { WriteLog(TestEndedLine()); }
};

class TTestAbortWorker : public TWorker
{
public:
    using TWorker::TWorker;
    ~TTestAbortWorker() override { Wait(); }

protected:
    void Execute() override
    {
        // A crash without a core file left behind.
        const rlimit none{0, 0};
        ::setrlimit(RLIMIT_CORE, &none);
        std::abort();
    }
};

} // namespace

QString TestSendLine()
{
    return QStringLiteral("测试发送");
}

QString TestWaitEndedLine()
{
    return QStringLiteral("测试等待结束");
}

QString TestEndedLine()
{
    return QStringLiteral("测试线程结束");
}

std::unique_ptr<TWorker> CreateTestWorker(const QString& method, TWorkerControl& control)
{
    if (method == QLatin1String("end"))
        return std::make_unique<TTestEndWorker>(control);
    if (method == QLatin1String("abort"))
        return std::make_unique<TTestAbortWorker>(control);
    return std::make_unique<TTestSendWorker>(control);
}
