// The service object in this process, with workers of the tests.
#include "QVService.h"

#include "DailyLog.h"
#include "ServiceTestSupport.h"
#include "TempFolder.h"
#include "TestWorkers.h"
#include "WorkerControl.h"

#include <QDir>
#include <QFile>
#include <QThread>

#include <atomic>

namespace {

// A worker that "sends" as fast as it can, one send per check point: a pause shows at once.
class TBusyWorker : public TWorker
{
public:
    // The counter is a reference into the fixture, so the worker must not outlive it; each service
    // is a local of a test body and is destroyed before the fixture.
    TBusyWorker(TWorkerControl& control, std::atomic<int>& sends) : TWorker(control), m_sends(sends) {}
    ~TBusyWorker() override
    {
        // The loop in Execute ends only on Terminated() or Global->IsStop, so Terminate is set
        // before Wait.
        Terminate();
        Wait();
    }

protected:
    void Execute() override
    {
        while (!Terminated() && !Global->IsStop) {
            // The re-check after CheckPoint lets a stop given while the worker was paused end the
            // loop without counting one more send.
            Control().CheckPoint();
            if (Terminated() || Global->IsStop)
                break;
            ++m_sends;
            // The 1 ms sleep keeps the count rising steadily, so a pause that fails to hold shows
            // up within a few milliseconds.
            QThread::msleep(1);
        }
    }

private:
    std::atomic<int>& m_sends;
};

// Each test runs in a temporary program folder. SetUp creates its Log subfolder because the
// service log is read back from appPath() + "Log".
class QVServiceTest : public TempFolderTest
{
protected:
    void SetUp() override
    {
        TempFolderTest::SetUp();
        QDir().mkpath(appPath() + QStringLiteral("Log"));
    }

    void configure(const QStringList& settings)
    {
        writeSettings(settings);
        // The settings file is written before loadGlobal, so Global holds exactly this test's
        // account, connection string and method.
        loadGlobal();
    }

    // A service whose factory records the method and makes busy workers.
    TQVService busyService()
    {
        // The first lambda is the worker factory: it records the method text the service hands it,
        // so tests can check which transport was asked for. The second lambda counts the
        // disconnect calls.
        return TQVService(
            [this](const QString& method, TWorkerControl& control) {
                methods << method;
                return std::make_unique<TBusyWorker>(control, sends);
            },
            [this] { ++disconnects; });
    }

    QStringList log() const { return LogTexts(appPath()); }

    QStringList methods;
    // Atomic because the worker thread increments it while the test thread reads it.
    std::atomic<int> sends{0};
    int disconnects = 0;
};

const QString account = QStringLiteral("corp01");
const QString password = QStringLiteral("pw1234");

TEST_F(QVServiceTest, RefusesToStartWithoutAccountOrConnection)
{
    struct Case
    {
        QString corpId, corpPwd, connStr, refusal;
    };
    // The first two cases each lack half of the account and the third lacks the connection string.
    // In each, start must be refused before any worker is made, and the log must hold the start
    // line followed by that case's refusal.
    const Case cases[] = {
        {account, {}, UnreachableConnStr(), QStringLiteral("请先注册...")},
        {{}, password, UnreachableConnStr(), QStringLiteral("请先注册...")},
        {account, password, {}, QStringLiteral("请先配置数据库连接...")},
    };
    for (const Case& c : cases) {
        // Removing today's log file before each case keeps log() to that case's lines; otherwise
        // the earlier refusals would still be in the comparison.
        QFile::remove(LogFilePath(appPath(), QDate::currentDate()));
        configure(EngineSettings(c.corpId, c.corpPwd, c.connStr));
        methods.clear();
        TQVService service = busyService();
        EXPECT_FALSE(service.ServiceStart());
        EXPECT_FALSE(service.HasWorker());
        EXPECT_TRUE(methods.isEmpty());
        EXPECT_EQ(log(), (QStringList{QStringLiteral("服务启动..."), c.refusal})) << c.refusal.toStdString();
    }
}

TEST_F(QVServiceTest, HandsTheTransportSettingToTheFactoryAsWritten)
{
    // The worker is chosen by the exact text: "SOAP" and a missing key are the web service's.
    const QString methodsWritten[] = {QStringLiteral("socket"), QStringLiteral("soap"),
                                      QStringLiteral("SOAP"), QStringLiteral("Socket"),
                                      QStringLiteral("webservice")};
    // Every spelling, whatever its case, reaches the factory unchanged. The service passes the
    // setting through as written and leaves the choice of worker to the factory.
    for (const QString& method : methodsWritten) {
        configure(EngineSettings(account, password, UnreachableConnStr(), method));
        methods.clear();
        TQVService service = busyService();
        ASSERT_TRUE(service.ServiceStart());
        EXPECT_EQ(methods, QStringList{method});
        service.ServiceStop();
    }
    // An empty method is left out of the settings by EngineSettings, and the service then asks the
    // factory for "webservice".
    configure(EngineSettings(account, password, UnreachableConnStr(), QString()));
    methods.clear();
    TQVService service = busyService();
    ASSERT_TRUE(service.ServiceStart());
    EXPECT_EQ(methods, QStringList{QStringLiteral("webservice")});
}

TEST_F(QVServiceTest, PauseHaltsTheWorkerAndContinueResumesIt)
{
    configure(EngineSettings(account, password, UnreachableConnStr()));
    TQVService service = busyService();
    ASSERT_TRUE(service.ServiceStart());
    // Waiting for a first send proves the worker is running before the pause is tried.
    ASSERT_TRUE(Eventually([&] { return sends > 0; }));

    service.ServicePause();
    // A pause takes effect only when the worker reaches its check point, so the test waits for
    // IsHalted before reading the counter.
    ASSERT_TRUE(Eventually([&] { return service.Control().IsHalted(); }));
    const int whilePaused = sends;
    // At about one send per millisecond, 50 ms would add dozens of sends if the pause did not
    // hold.
    QThread::msleep(50);
    EXPECT_EQ(sends, whilePaused) << "the worker sent while paused";

    service.ServiceContinue();
    EXPECT_TRUE(Eventually([&] { return sends > whilePaused; }));
    service.ServiceStop();
    // One log line per call, in call order: start, pause, continue, stop.
    EXPECT_EQ(log(), (QStringList{QStringLiteral("服务启动..."), QStringLiteral("服务暂定..."),
                                  QStringLiteral("服务恢复.."), QStringLiteral("服务停止...")}));
}

TEST_F(QVServiceTest, StopEndsAHaltedWorker)
{
    configure(EngineSettings(account, password, UnreachableConnStr()));
    TQVService service = busyService();
    ASSERT_TRUE(service.ServiceStart());
    service.ServicePause();
    ASSERT_TRUE(Eventually([&] { return service.Control().IsHalted(); }));

    // Stop must release a worker that is held at its check point. Afterwards the worker is freed,
    // the global stop flag is set and the disconnect callback has run once.
    service.ServiceStop();
    EXPECT_FALSE(service.HasWorker());
    EXPECT_TRUE(Global->IsStop);
    EXPECT_EQ(disconnects, 1);
}

TEST_F(QVServiceTest, StopCutsTheWorkersLongWait)
{
    // No time scale here: the worker's wait is a real 120 seconds, which the stop must cut short.
    configure(EngineSettings(account, password, UnreachableConnStr()));
    // The default method "webservice" gives the send worker, which waits 120 one-second steps
    // after each send line.
    TQVService service(&CreateTestWorker, [this] { ++disconnects; });
    ASSERT_TRUE(service.ServiceStart());
    // Once the send line is in the log, the worker is inside its long wait.
    ASSERT_TRUE(Eventually([&] { return log().contains(TestSendLine()); }));

    service.ServiceStop();
    EXPECT_FALSE(service.HasWorker());
    // No wait-ended line means the stop cut the wait short instead of waiting out the 120 seconds.
    EXPECT_FALSE(log().contains(TestWaitEndedLine()));
    EXPECT_EQ(disconnects, 1);
    // A second stop finds no worker to free.
    service.ServiceStop();
    // The disconnect callback runs on every stop, even with no worker left, so the count goes from
    // 1 to 2.
    EXPECT_EQ(disconnects, 2);
}

TEST_F(QVServiceTest, AWorkerThatEndsOnItsOwnIsReportedAndFreed)
{
    // Method "end" makes a worker that writes one line and returns at once.
    configure(EngineSettings(account, password, UnreachableConnStr(), QStringLiteral("end")));
    std::atomic<bool> finished{false};
    TQVService service(&CreateTestWorker, [this] { ++disconnects; });
    // ServiceStart takes a callback that runs once the worker has finished; the flag is atomic
    // because the test thread polls it.
    ASSERT_TRUE(service.ServiceStart([&] { finished = true; }));
    ASSERT_TRUE(Eventually([&] { return finished.load(); }));

    // After the finish callback, ServiceWorkerEnded frees the worker, disconnects once and logs
    // its own line after the worker's line.
    service.ServiceWorkerEnded();
    EXPECT_FALSE(service.HasWorker());
    EXPECT_EQ(disconnects, 1);
    EXPECT_EQ(log(), (QStringList{QStringLiteral("服务启动..."), TestEndedLine(),
                                  QStringLiteral("工作线程已结束,服务停止...")}));
}

TEST_F(QVServiceTest, DestroyFreesAWorkerLeftRunning)
{
    configure(EngineSettings(account, password, UnreachableConnStr()));
    {
        // Built without a disconnect callback.
        TQVService service(&CreateTestWorker);
        ASSERT_TRUE(service.ServiceStart());
        ASSERT_TRUE(Eventually([&] { return log().contains(TestSendLine()); }));
        // The scope ends with the worker paused and still present, so the service's destructor has
        // to free a held worker.
        service.ServicePause();
    }
    // Neither the wait-ended line nor the stop line appears, so destruction ended the wait early
    // and did not log a stop.
    EXPECT_FALSE(log().contains(TestWaitEndedLine()));
    EXPECT_FALSE(log().contains(QStringLiteral("服务停止...")));
}

} // namespace
