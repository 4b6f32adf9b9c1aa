// The engine as real processes under the supervisor backend, in a temporary program folder: what an
// administrator and the panel see. Runs against the engine with test workers and, once the transports
// exist, against the real ZuvoEngineSVC.
#include "ServiceControl.h"
#include "ServiceState.h"
#include "ServiceStateFile.h"
#include "SupervisorServiceManager.h"

#include "ServiceTestSupport.h"
#include "TempFolder.h"
#include "TestWorkers.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QThread>

#include <csignal>

namespace {

struct EngineKind
{
    const char* name;
    const char* path;
    // Test workers: "end" ends at once and every round logs TestSendLine(). The real engine's worker,
    // given a database that never answers, logs its connect error and waits to retry.
    bool testWorkers;
};

void PrintTo(const EngineKind& kind, std::ostream* os)
{
    *os << kind.name;
}

const QString account = QStringLiteral("corp01");
const QString password = QStringLiteral("pw1234");

class EngineProcessTest : public TempFolderTest, public ::testing::WithParamInterface<EngineKind>
{
protected:
    void SetUp() override
    {
        TempFolderTest::SetUp();
        QDir().mkpath(appPath() + QStringLiteral("Log"));
        ASSERT_TRUE(QFile::link(QString::fromUtf8(GetParam().path), exePath()));
        qputenv("ZUVO_HOME", appPath().toUtf8());
        qputenv("ZUVO_UNIT_DIR", unitDir().toUtf8());
        qputenv("ZUVO_SERVICE_MANAGER", "supervisor");
        setTimeScale("0.002");
        setup = TServiceSetup::FromEnvironment(appPath());
    }

    void TearDown() override
    {
        // Only the engine this test started, by the pid it recorded.
        const auto record = TServiceStateFile(appPath(), QStringLiteral("QVService")).Read();
        if (record && IsProcessRunning(record->pid, QStringLiteral("ZuvoEngineSVC")))
            ::kill(static_cast<pid_t>(record->pid), SIGKILL);
        TempFolderTest::TearDown();
    }

    static void setTimeScale(const char* scale) { qputenv("ZUVO_TIME_SCALE", scale); }
    QString exePath() const { return appPath() + QStringLiteral("ZuvoEngineSVC"); }
    QString unitDir() const { return appPath() + QStringLiteral("units"); }
    QString waitingLine() const
    {
        return GetParam().testWorkers ? TestSendLine() : QStringLiteral("数据库连接错误");
    }

    struct Run
    {
        int exitCode = -1;
        QString out;
        QString err;
    };
    // The executable with switches, to its end.
    Run run(const QStringList& arguments) const
    {
        QProcess process;
        process.start(exePath(), arguments);
        Run result;
        if (!process.waitForFinished(120000))
            return result;
        result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        result.out = QString::fromUtf8(process.readAllStandardOutput()).trimmed();
        result.err = QString::fromUtf8(process.readAllStandardError()).trimmed();
        return result;
    }

    TSupervisorServiceManager manager() const { return TSupervisorServiceManager(setup); }
    QString status() const { return manager().StatusText(); }
    bool statusBecomes(const QString& text) const
    {
        return Eventually([&] { return status() == text; });
    }
    qint64 enginePid() const { return manager().RunningPid(); }
    QStringList log() const { return LogTexts(appPath()); }
    int count(const QString& prefix) const { return CountLog(appPath(), prefix); }
    bool engineEnds(qint64 pid) const
    {
        return Eventually([&] { return !IsProcessRunning(pid, QStringLiteral("ZuvoEngineSVC")); });
    }
    // What the supervisor's engine wrote to standard error, for a failure's message.
    std::string engineErr() const { return readFile(QStringLiteral("run/QVService.err")).toStdString(); }

    void installAndStartWaiting()
    {
        writeSettings(EngineSettings(account, password, UnreachableConnStr()));
        ASSERT_EQ(run({QStringLiteral("-install"), QStringLiteral("-silent")}).exitCode, 0);
        ASSERT_EQ(run({QStringLiteral("-start")}).exitCode, 0);
        ASSERT_TRUE(statusBecomes(QStringLiteral("运行中"))) << engineErr();
        ASSERT_TRUE(Eventually([&] { return count(waitingLine()) > 0; })) << engineErr();
    }

    TServiceSetup setup;
};

TEST_P(EngineProcessTest, RefusedStartsLogWhyAndEnd)
{
    struct Case
    {
        QString corpId, corpPwd, connStr, refusal;
    };
    const Case cases[] = {
        {account, {}, UnreachableConnStr(), QStringLiteral("请先注册...")},
        {account, password, {}, QStringLiteral("请先配置数据库连接...")},
    };
    for (const Case& c : cases) {
        QDir(appPath() + QStringLiteral("Log")).removeRecursively();
        QDir().mkpath(appPath() + QStringLiteral("Log"));
        writeSettings(EngineSettings(c.corpId, c.corpPwd, c.connStr));
        const Run refused = run({QStringLiteral("-run")});
        EXPECT_EQ(refused.exitCode, 3) << refused.err.toStdString();
        EXPECT_EQ(log(), (QStringList{QStringLiteral("服务启动..."), c.refusal}));
        const auto record = TServiceStateFile(appPath(), QStringLiteral("QVService")).Read();
        ASSERT_TRUE(record.has_value());
        EXPECT_EQ(record->state, int(TServiceState::Stopped));
    }
    // Through the supervisor the refused engine ends too, and the service shows stopped.
    ASSERT_EQ(run({QStringLiteral("-install")}).exitCode, 0);
    EXPECT_EQ(run({QStringLiteral("-start")}).exitCode, 0);
    EXPECT_TRUE(Eventually([&] { return count(QStringLiteral("请先配置数据库连接...")) == 2; }))
        << engineErr();
    EXPECT_TRUE(statusBecomes(QStringLiteral("停止")));
}

TEST_P(EngineProcessTest, ASecondCopyEndsAtOnceAndSilently)
{
    installAndStartWaiting();
    const qint64 pid = enginePid();
    const int lines = log().size();
    for (const QStringList& arguments :
         {QStringList{QStringLiteral("-run")}, QStringList{}, QStringList{QStringLiteral("-uninstall")}}) {
        const Run second = run(arguments);
        EXPECT_EQ(second.exitCode, 0);
        EXPECT_TRUE(second.out.isEmpty() && second.err.isEmpty()) << second.err.toStdString();
    }
    EXPECT_TRUE(QFile::exists(setup.UnitPath()));
    EXPECT_EQ(enginePid(), pid);
    EXPECT_EQ(status(), QStringLiteral("运行中"));
    const QStringList after = log();
    EXPECT_FALSE(after.mid(lines).contains(QStringLiteral("服务启动...")));
    EXPECT_TRUE(manager().Stop());
    EXPECT_TRUE(engineEnds(pid));
}

TEST_P(EngineProcessTest, StatusFollowsTheLifeCycle)
{
    // Sending is observed through the test workers; the real engine shows the same states.
    const bool sends = GetParam().testWorkers;
    writeSettings(EngineSettings(account, password, UnreachableConnStr()));
    EXPECT_EQ(status(), QStringLiteral("获取错误"));
    const Run missing = run({QStringLiteral("-status")});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_EQ(missing.out, QStringLiteral("获取错误"));

    ASSERT_EQ(run({QStringLiteral("/INSTALL"), QStringLiteral("/SILENT")}).exitCode, 0);
    EXPECT_EQ(run({QStringLiteral("-status")}).out, QStringLiteral("停止"));
    const Run started = run({QStringLiteral("-Start")});
    EXPECT_EQ(started.exitCode, 0) << started.err.toStdString();
    EXPECT_TRUE(started.out == QStringLiteral("启动中") || started.out == QStringLiteral("运行中"));
    ASSERT_TRUE(statusBecomes(QStringLiteral("运行中"))) << engineErr();
    ASSERT_TRUE(Eventually([&] { return count(waitingLine()) >= 2; }));

    // Paused: no round starts, so nothing is sent. A round begun before the pause may still log.
    EXPECT_EQ(run({QStringLiteral("-pause")}).exitCode, 0);
    ASSERT_TRUE(statusBecomes(QStringLiteral("暂停")));
    int whilePaused = 0;
    if (sends) {
        QThread::msleep(600);
        whilePaused = count(TestSendLine());
        QThread::msleep(1200);
        EXPECT_EQ(count(TestSendLine()), whilePaused);
    }

    EXPECT_EQ(run({QStringLiteral("-continue")}).exitCode, 0);
    ASSERT_TRUE(statusBecomes(QStringLiteral("运行中")));
    if (sends) {
        EXPECT_TRUE(Eventually([&] { return count(TestSendLine()) > whilePaused; }));
    }

    const qint64 pid = enginePid();
    EXPECT_EQ(run({QStringLiteral("-stop")}).exitCode, 0);
    EXPECT_TRUE(engineEnds(pid));
    EXPECT_EQ(status(), QStringLiteral("停止"));
    EXPECT_EQ(run({QStringLiteral("-stop")}).exitCode, 1);
    QStringList service;
    const QStringList texts = log();
    for (const QString& text : texts)
        if (text.startsWith(QStringLiteral("服务")))
            service << text;
    EXPECT_EQ(service, (QStringList{QStringLiteral("服务启动..."), QStringLiteral("服务暂定..."),
                                    QStringLiteral("服务恢复.."), QStringLiteral("服务停止...")}));

    ASSERT_EQ(run({QStringLiteral("-uninstall"), QStringLiteral("-silent")}).exitCode, 0);
    EXPECT_EQ(status(), QStringLiteral("获取错误"));
}

TEST_P(EngineProcessTest, StopCutsTheLongWaitAlsoWhenPaused)
{
    // A tenth of real time: the worker's 120-second wait lasts 12 s, its one-second steps 0.1 s.
    setTimeScale("0.1");
    for (const bool paused : {false, true}) {
        installAndStartWaiting();
        const qint64 pid = enginePid();
        if (paused) {
            ASSERT_TRUE(manager().Pause());
            ASSERT_TRUE(statusBecomes(QStringLiteral("暂停")));
        }
        ASSERT_TRUE(manager().Stop());
        EXPECT_TRUE(engineEnds(pid)) << engineErr();
        EXPECT_EQ(status(), QStringLiteral("停止"));
        EXPECT_EQ(count(QStringLiteral("服务停止...")), paused ? 2 : 1);
        if (GetParam().testWorkers) {
            EXPECT_EQ(count(TestWaitEndedLine()), 0) << "the stop waited for the worker's wait";
        }
    }
}

TEST_P(EngineProcessTest, AWorkerThatEndsOnItsOwnEndsTheService)
{
    // The real worker ends when its start-up fails: here the store has no tables.
    if (GetParam().testWorkers) {
        writeSettings(EngineSettings(account, password, UnreachableConnStr(), QStringLiteral("end")));
    } else {
        writeSettings(
            EngineSettings(account, password, QStringLiteral("Provider=SQLite;Data Source=empty.db"))
            << QStringLiteral("URL0=http://127.0.0.1:1/ws.asmx?wsdl"));
    }
    const Run foreground = run({QStringLiteral("-run")});
    EXPECT_EQ(foreground.exitCode, 1);
    EXPECT_TRUE(foreground.err.contains(QStringLiteral("工作线程已结束,服务停止...")))
        << foreground.err.toStdString();

    ASSERT_EQ(run({QStringLiteral("-install")}).exitCode, 0);
    EXPECT_EQ(run({QStringLiteral("-start")}).exitCode, 0);
    EXPECT_TRUE(Eventually([&] { return count(QStringLiteral("工作线程已结束,服务停止...")) == 2; }))
        << engineErr();
    EXPECT_TRUE(statusBecomes(QStringLiteral("停止")));
    EXPECT_EQ(count(QStringLiteral("服务停止...")), 0);
}

TEST_P(EngineProcessTest, InstallWritesTheUnitWhereSystemdIsAbsent)
{
    const Run installed = run({QStringLiteral("-install")});
    EXPECT_EQ(installed.exitCode, 0) << installed.err.toStdString();
    EXPECT_TRUE(installed.out.contains(setup.UnitPath()));
    const QString unit = QString::fromUtf8(readFile(QStringLiteral("units/QVService.service")));
    EXPECT_TRUE(unit.contains(QStringLiteral("ExecStart=\"") + exePath() + QStringLiteral("\" -run")));
    EXPECT_TRUE(unit.contains(QStringLiteral("Type=notify")));
    EXPECT_TRUE(unit.contains(QStringLiteral("Description=短信引擎")));
    EXPECT_TRUE(QDir(appPath() + QStringLiteral("run")).exists());

    const Run removed = run({QStringLiteral("-uninstall"), QStringLiteral("-silent")});
    EXPECT_EQ(removed.exitCode, 0);
    EXPECT_TRUE(removed.out.isEmpty());
    EXPECT_FALSE(QFile::exists(setup.UnitPath()));
    const Run again = run({QStringLiteral("-uninstall")});
    EXPECT_EQ(again.exitCode, 1);
    EXPECT_FALSE(again.err.isEmpty());
    EXPECT_EQ(run({QStringLiteral("-bogus")}).exitCode, 2);
}

TEST_P(EngineProcessTest, StartingAMissingServiceRunsTheSetupScripts)
{
    writeSettings(EngineSettings(account, password, UnreachableConnStr()));
    QStringList shown;
    const TInfoSink sink = [&](const QString& text) { shown << text; };

    // Without the engine's executable nothing is installed.
    QFile::rename(exePath(), exePath() + QStringLiteral(".away"));
    TSupervisorServiceManager m = manager();
    EXPECT_FALSE(WinServiceStart(m, sink));
    EXPECT_EQ(shown, QStringList{QStringLiteral("服务不存在，文件不完整,请重新安装")});
    EXPECT_FALSE(m.IsInstalled());
    QFile::rename(exePath() + QStringLiteral(".away"), exePath());

    shown.clear();
    for (const char* script : {"Setup.sh", "SetupSvc.sh"})
        ASSERT_TRUE(QFile::copy(QStringLiteral(ZUVO_PACKAGING_DIR "/") + QLatin1String(script),
                                appPath() + QLatin1String(script)));
    EXPECT_TRUE(WinServiceStart(m, sink));
    EXPECT_TRUE(shown.isEmpty()) << shown.join(QLatin1Char(' ')).toStdString();
    EXPECT_TRUE(m.IsInstalled());
    EXPECT_TRUE(QDir(appPath() + QStringLiteral("sql")).exists());
    ASSERT_TRUE(statusBecomes(QStringLiteral("运行中"))) << engineErr();
    // A service that runs is started again without complaint.
    EXPECT_TRUE(WinServiceStart(m, sink));
    const qint64 pid = enginePid();
    EXPECT_TRUE(WinServiceStop(m, true, sink));
    EXPECT_TRUE(engineEnds(pid));
    EXPECT_TRUE(shown.isEmpty());
    EXPECT_TRUE(m.Uninstall());
    EXPECT_FALSE(WinServiceStop(m, false, sink));
    EXPECT_TRUE(shown.isEmpty());
    EXPECT_FALSE(WinServiceStop(m, true, sink));
    EXPECT_EQ(shown, QStringList{QStringLiteral("打开服务失败")});
}

std::vector<EngineKind> engines()
{
    std::vector<EngineKind> kinds{{"TestWorkers", ZUVO_TEST_ENGINE, true}};
#ifdef ZUVO_REAL_ENGINE
    kinds.push_back({"ZuvoEngineSVC", ZUVO_REAL_ENGINE, false});
#endif
    return kinds;
}

INSTANTIATE_TEST_SUITE_P(Engines, EngineProcessTest, ::testing::ValuesIn(engines()),
                         [](const ::testing::TestParamInfo<EngineKind>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
