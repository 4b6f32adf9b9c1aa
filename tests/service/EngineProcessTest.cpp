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
#include <QTemporaryDir>
#include <QThread>

#include <csignal>
#include <functional>
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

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
        // The program itself in the folder, not a symbolic link to the build tree: the tests run it as
        // another user too, who may not be able to reach the build tree (a checkout in a private folder).
        const QByteArray built = GetParam().path;
        ASSERT_TRUE(::link(built.constData(), QFile::encodeName(exePath()).constData()) == 0 ||
                    QFile::copy(QString::fromUtf8(built), exePath()));
        qputenv("ZUVO_HOME", appPath().toUtf8());
        qputenv("ZUVO_UNIT_DIR", unitDir().toUtf8());
        qputenv("ZUVO_SERVICE_MANAGER", "supervisor");
        setTimeScale("0.002");
        setup = TServiceSetup::FromEnvironment(appPath());
    }

    void TearDown() override
    {
        // Only the supervisor and the engine this test started, by the pids they recorded; the
        // supervisor first, so that it starts nothing again.
        if (const qint64 supervisor = manager().SupervisorPid())
            ::kill(static_cast<pid_t>(supervisor), SIGKILL);
        const auto record = TServiceStateFile(appPath(), QStringLiteral("QVService")).Read();
        if (record && IsProcessRunning(record->pid, QStringLiteral("ZuvoEngineSVC")))
            ::kill(static_cast<pid_t>(record->pid), SIGKILL);
        if (!savedPath.isEmpty())
            qputenv("PATH", savedPath);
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
    // The process runs as the user `uid` (with the group of that number).
    static void runAs(QProcess& process, uid_t uid)
    {
        process.setChildProcessModifier([uid] {
            const gid_t gid = uid;
            if (::setgroups(1, &gid) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0)
                ::_exit(126);
        });
    }
    // The executable with switches, to its end; as the user `uid` when it is not root's 0 (the tests run
    // as root).
    Run run(const QStringList& arguments, uid_t uid = 0) const
    {
        QProcess process;
        if (uid != 0)
            runAs(process, uid);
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

    // systemctl and crontab as small scripts first on PATH: systemd does not run here, cron is not
    // installed, and the real crontab would change a real user's table. systemctl records its arguments
    // in fake/systemctl.log; crontab keeps each user's table in fake/crontab.<user>.
    void useFakeTools()
    {
        const QString bin = appPath() + QStringLiteral("fake");
        QDir().mkpath(bin);
        writeFile(QStringLiteral("fake/systemctl"),
                  "#!/bin/sh\necho \"$*\" >>\"$(dirname \"$0\")/systemctl.log\"\n");
        writeFile(QStringLiteral("fake/crontab"),
                  "#!/bin/sh\n"
                  "user=$(id -un)\n"
                  "if [ \"$1\" = -u ]; then user=$2; shift 2; fi\n"
                  "table=\"$(dirname \"$0\")/crontab.$user\"\n"
                  "case \"$1\" in\n"
                  "-l) [ -f \"$table\" ] || { echo \"no crontab for $user\" >&2; exit 1; }\n"
                  "    cat \"$table\" ;;\n"
                  "-) cat >\"$table\" ;;\n"
                  "*) exit 2 ;;\n"
                  "esac\n");
        for (const char* tool : {"systemctl", "crontab"})
            QFile::setPermissions(bin + QLatin1Char('/') + QLatin1String(tool),
                                  QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        savedPath = qgetenv("PATH");
        qputenv("PATH", QFile::encodeName(bin) + ':' + savedPath);
    }

    // The folder as the panel user's, here the user nobody's: the unit runs the engine as its owner.
    static constexpr uid_t nobody = 65534;
    void giveFolderToNobody() const
    {
        for (const QString& path :
             {appPath(), appPath() + QStringLiteral("Log"), appPath() + QStringLiteral("Setting.ini")})
            ASSERT_EQ(::lchown(QFile::encodeName(path).constData(), nobody, nobody), 0) << path.toStdString();
        ::chmod(QFile::encodeName(appPath()).constData(), 0755);
    }
    static uid_t ownerOf(const QString& path)
    {
        struct stat info
        {
        };
        return ::lstat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_uid : ~0U;
    }
    // The pauses before the restarts, in seconds, in the order logged.
    QList<int> restartPauses() const
    {
        QList<int> pauses;
        const QStringList texts = log();
        for (const QString& text : texts)
            if (text.startsWith(QStringLiteral("引擎异常结束(")))
                pauses
                    << text.section(QLatin1Char(')'), 1).section(QStringLiteral("秒"), 0, 0).mid(1).toInt();
        return pauses;
    }

    TServiceSetup setup;
    QByteArray savedPath;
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
    for (const QStringList& arguments : {QStringList{QStringLiteral("-run")}, QStringList{}}) {
        const Run second = run(arguments);
        EXPECT_EQ(second.exitCode, 0);
        EXPECT_TRUE(second.out.isEmpty() && second.err.isEmpty()) << second.err.toStdString();
    }
    EXPECT_EQ(enginePid(), pid);
    EXPECT_EQ(status(), QStringLiteral("运行中"));
    const QStringList after = log();
    EXPECT_FALSE(after.mid(lines).contains(QStringLiteral("服务启动...")));
    // An uninstall takes no lock: it stops the engine, which nothing could stop through the service
    // once the registration is gone, and removes it.
    const Run removed = run({QStringLiteral("-uninstall"), QStringLiteral("-silent")});
    EXPECT_EQ(removed.exitCode, 0) << removed.err.toStdString();
    EXPECT_TRUE(engineEnds(pid));
    EXPECT_EQ(status(), QStringLiteral("获取错误"));
    EXPECT_EQ(count(QStringLiteral("服务停止...")), 1);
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
    EXPECT_EQ(count(QStringLiteral("服务停止...")), 0);
}

TEST_P(EngineProcessTest, InstallMarksThisFolderAndOffersTheBootLine)
{
    useFakeTools();
    const QString crontab = QStringLiteral("fake/crontab.root");
    const TSupervisorServiceManager m = manager();
    const QByteArray bootLine = m.BootLine().toUtf8() + '\n';
    EXPECT_TRUE(bootLine.contains("-start"));

    // Without -boot the line is shown, not added.
    const Run installed = run({QStringLiteral("-install")});
    EXPECT_EQ(installed.exitCode, 0) << installed.err.toStdString();
    EXPECT_TRUE(installed.out.contains(m.MarkerPath()));
    EXPECT_TRUE(installed.out.contains(m.BootLine())) << installed.out.toStdString();
    EXPECT_FALSE(QFile::exists(appPath() + crontab));
    EXPECT_FALSE(QDir(unitDir()).exists()) << "no unit file for a systemd that does not run";
    EXPECT_EQ(status(), QStringLiteral("停止"));

    // With -boot it is added once, beside the lines already there.
    writeFile(crontab, "0 3 * * * backup\n");
    for (int i = 0; i < 2; ++i)
        ASSERT_EQ(
            run({QStringLiteral("-install"), QStringLiteral("-boot"), QStringLiteral("-silent")}).exitCode,
            0);
    EXPECT_EQ(readFile(crontab), "0 3 * * * backup\n" + bootLine);

    const Run removed = run({QStringLiteral("-uninstall"), QStringLiteral("-silent")});
    EXPECT_EQ(removed.exitCode, 0);
    EXPECT_TRUE(removed.out.isEmpty());
    EXPECT_FALSE(QFile::exists(m.MarkerPath()));
    EXPECT_EQ(readFile(crontab), QByteArray("0 3 * * * backup\n"));
    EXPECT_EQ(status(), QStringLiteral("获取错误"));
    const Run again = run({QStringLiteral("-uninstall")});
    EXPECT_EQ(again.exitCode, 1);
    EXPECT_FALSE(again.err.isEmpty());
    EXPECT_EQ(run({QStringLiteral("-bogus")}).exitCode, 2);
}

TEST_P(EngineProcessTest, OnlyTheInstalledFolderIsInstalled)
{
    // Another program folder is installed, with the same unit folder; so is a copy of this one.
    QTemporaryDir other;
    const QString otherPath = other.path() + QLatin1Char('/');
    TServiceSetup otherSetup = TServiceSetup::FromEnvironment(otherPath);
    ASSERT_TRUE(TSupervisorServiceManager(otherSetup).Install());
    EXPECT_EQ(TSupervisorServiceManager(otherSetup).StatusText(), QStringLiteral("停止"));

    EXPECT_EQ(status(), QStringLiteral("获取错误"));
    const Run missing = run({QStringLiteral("-status")});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_EQ(missing.out, QStringLiteral("获取错误"));
    EXPECT_EQ(run({QStringLiteral("-start")}).exitCode, 1);

    // The folder reached through a symbolic link is the same folder.
    const QString link = otherPath + QStringLiteral("link");
    ASSERT_TRUE(QFile::link(appPath(), link));
    TServiceSetup linked = TServiceSetup::FromEnvironment(link + QLatin1Char('/'));
    ASSERT_TRUE(TSupervisorServiceManager(linked).Install());
    EXPECT_EQ(status(), QStringLiteral("停止"));
    ASSERT_TRUE(TSupervisorServiceManager(linked).Uninstall());
    EXPECT_EQ(status(), QStringLiteral("获取错误"));

    // A marker copied with the folder names the folder it was written for.
    QDir().mkpath(appPath() + QStringLiteral("run"));
    ASSERT_TRUE(QFile::copy(otherPath + QStringLiteral("run/QVService.installed"),
                            appPath() + QStringLiteral("run/QVService.installed")));
    EXPECT_EQ(status(), QStringLiteral("获取错误"));
}

TEST_P(EngineProcessTest, TheSupervisorRestartsFailuresOnly)
{
    if (!GetParam().testWorkers)
        GTEST_SKIP() << "how an engine ends is chosen through the test workers";
    struct Case
    {
        const char* name;
        QStringList settings;
        bool stop;      // stopped once it runs
        bool restarted; // the supervisor starts it again
        bool lockIsFolder = false;
    };
    const Case cases[] = {
        {"worker ended (status 1)",
         EngineSettings(account, password, UnreachableConnStr(), QStringLiteral("end")), false, true},
        {"crash (SIGABRT)", EngineSettings(account, password, UnreachableConnStr(), QStringLiteral("abort")),
         false, true},
        {"refused (status 3)", EngineSettings(account, {}, UnreachableConnStr()), false, false},
        {"stopped (status 0)", EngineSettings(account, password, UnreachableConnStr()), true, false},
        {"cannot open its lock (status 4)", EngineSettings(account, password, UnreachableConnStr()), false,
         false, true},
    };
    // Pauses of 50, 100, 200 ms; an engine counts as healthy (the pause starts again at its first step)
    // only after 6 s, far beyond a failing engine's life even on a busy machine.
    setTimeScale("0.01");
    ASSERT_EQ(run({QStringLiteral("-install"), QStringLiteral("-silent")}).exitCode, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(appPath() + QStringLiteral("Log")).removeRecursively();
        QDir().mkpath(appPath() + QStringLiteral("Log"));
        writeSettings(c.settings);
        if (c.lockIsFolder) {
            QFile::remove(appPath() + QStringLiteral("run/QVEngineSvc"));
            ASSERT_TRUE(QDir().mkpath(appPath() + QStringLiteral("run/QVEngineSvc")));
        }
        ASSERT_EQ(run({QStringLiteral("-start")}).exitCode, 0);
        // A refused engine's supervisor may have ended already (0).
        const qint64 supervisor = manager().SupervisorPid();
        ASSERT_TRUE(supervisor != 0 || !c.restarted) << engineErr();
        if (c.stop) {
            ASSERT_TRUE(statusBecomes(QStringLiteral("运行中")));
            ASSERT_EQ(run({QStringLiteral("-stop")}).exitCode, 0);
        }
        if (c.restarted) {
            // Three restarts, each after a longer pause than the one before.
            ASSERT_TRUE(Eventually([&] { return restartPauses().size() >= 3; })) << engineErr();
            EXPECT_EQ(restartPauses().mid(0, 3), (QList<int>{5, 10, 20}));
            EXPECT_GE(count(QStringLiteral("服务启动...")), 3);
            // A stop also ends the supervisor that waits to start the engine again.
            ASSERT_EQ(run({QStringLiteral("-stop")}).exitCode, 0);
        }
        // Once the supervisor has ended nothing starts the engine again.
        ASSERT_TRUE(engineEnds(supervisor));
        EXPECT_EQ(status(), QStringLiteral("停止"));
        if (!c.restarted) {
            EXPECT_EQ(count(QStringLiteral("服务启动...")), c.lockIsFolder ? 0 : 1);
            EXPECT_EQ(count(QStringLiteral("无法打开引擎所需的文件")), c.lockIsFolder ? 1 : 0);
            EXPECT_TRUE(restartPauses().isEmpty());
        }
    }
}

TEST_P(EngineProcessTest, RootInstallsAndTheFolderOwnersEngineRuns)
{
    // The fresh installation: the panel's user owns the folder, root runs SetupSvc.sh.
    useFakeTools();
    writeSettings(EngineSettings(account, password, UnreachableConnStr()));
    giveFolderToNobody();

    // Under systemd -install writes the unit and nothing in the folder.
    qputenv("ZUVO_SERVICE_MANAGER", "systemd");
    const Run unit = run({QStringLiteral("-install"), QStringLiteral("-silent")});
    ASSERT_EQ(unit.exitCode, 0) << unit.err.toStdString();
    EXPECT_FALSE(QFileInfo::exists(appPath() + QStringLiteral("run")));
    EXPECT_TRUE(QString::fromUtf8(readFile(QStringLiteral("units/QVService.service")))
                    .contains(QStringLiteral("\nUser=nobody\n")));
    EXPECT_EQ(readFile(QStringLiteral("fake/systemctl.log")), "daemon-reload\nenable QVService.service\n");

    // The account registered by root: Setting.ini stays the owner's.
    QProcess registration;
    registration.start(exePath(), {QStringLiteral("-account"), account});
    registration.write(password.toUtf8() + '\n');
    registration.closeWriteChannel();
    ASSERT_TRUE(registration.waitForFinished(120000));
    ASSERT_EQ(registration.exitCode(), 0) << registration.readAllStandardError().constData();
    EXPECT_EQ(ownerOf(appPath() + QStringLiteral("Setting.ini")), nobody);

    // The unit's engine, as its user: it starts and logs.
    QProcess engine;
    runAs(engine, nobody);
    engine.start(exePath(), {QStringLiteral("-run")});
    ASSERT_TRUE(engine.waitForStarted());
    EXPECT_TRUE(Eventually([&] { return count(waitingLine()) > 0; }))
        << engine.readAllStandardError().constData();
    EXPECT_EQ(log().value(0), QStringLiteral("服务启动..."));
    EXPECT_EQ(ownerOf(appPath() + QStringLiteral("run/QVEngineSvc")), nobody);
    ::kill(static_cast<pid_t>(engine.processId()), SIGTERM);
    ASSERT_TRUE(engine.waitForFinished(120000));
    EXPECT_EQ(engine.exitCode(), 0);
    QDir(appPath() + QStringLiteral("run")).removeRecursively();

    // Without systemd -install gives run/ and its marker to the owner, and root's start runs the engine
    // as the owner.
    qputenv("ZUVO_SERVICE_MANAGER", "supervisor");
    ASSERT_EQ(run({QStringLiteral("-install"), QStringLiteral("-silent")}).exitCode, 0);
    EXPECT_EQ(ownerOf(appPath() + QStringLiteral("run")), nobody);
    EXPECT_EQ(ownerOf(manager().MarkerPath()), nobody);
    EXPECT_EQ(QDir(appPath() + QStringLiteral("run")).entryList(QDir::Files),
              QStringList{QStringLiteral("QVService.installed")});
    ASSERT_EQ(run({QStringLiteral("-start")}).exitCode, 0);
    ASSERT_TRUE(statusBecomes(QStringLiteral("运行中"))) << engineErr();
    const qint64 pid = enginePid();
    EXPECT_EQ(ownerOf(QStringLiteral("/proc/") + QString::number(pid)), nobody);
    for (const char* file : {"run/QVEngineSvc", "run/QVService.state", "run/QVService.supervisor"})
        EXPECT_EQ(ownerOf(appPath() + QLatin1String(file)), nobody) << file;
    EXPECT_EQ(run({QStringLiteral("-stop")}).exitCode, 0);
    EXPECT_TRUE(engineEnds(pid));

    // Root's engine in the foreground runs as the owner too.
    QProcess foreground;
    foreground.start(exePath(), {QStringLiteral("-run")});
    ASSERT_TRUE(foreground.waitForStarted());
    ASSERT_TRUE(statusBecomes(QStringLiteral("运行中")));
    EXPECT_EQ(ownerOf(QStringLiteral("/proc/") + QString::number(foreground.processId())), nobody);
    ::kill(static_cast<pid_t>(foreground.processId()), SIGTERM);
    ASSERT_TRUE(foreground.waitForFinished(120000));
    EXPECT_EQ(foreground.exitCode(), 0);
}

TEST_P(EngineProcessTest, AFileTheEngineCannotOpenEndsItWithoutRestart)
{
    writeSettings(EngineSettings(account, password, UnreachableConnStr()));
    struct Case
    {
        const char* name;
        std::function<void()> spoil;
        uid_t runAs;
    };
    const Case cases[] = {
        // An older installation's run/, made by root: the owner's engine cannot write its state there.
        {"run/ made by root",
         [&] {
             giveFolderToNobody();
             QDir().mkpath(appPath() + QStringLiteral("run"));
             writeFile(QStringLiteral("run/QVEngineSvc"), {});
         },
         nobody},
        // Even root cannot open a folder as its lock.
        {"lock is a folder", [&] { QDir().mkpath(appPath() + QStringLiteral("run/QVEngineSvc")); }, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(appPath() + QStringLiteral("run")).removeRecursively();
        c.spoil();
        const Run refused = run({QStringLiteral("-run")}, c.runAs);
        EXPECT_EQ(refused.exitCode, 4) << refused.err.toStdString();
        EXPECT_EQ(refused.err.count(QLatin1Char('\n')), 0) << refused.err.toStdString();
        EXPECT_TRUE(refused.err.startsWith(QStringLiteral("无法打开引擎所需的文件 ") + appPath() +
                                           QStringLiteral("run")))
            << refused.err.toStdString();
        EXPECT_EQ(log().value(log().size() - 1), refused.err);
        EXPECT_EQ(count(QStringLiteral("服务启动...")), 0);
    }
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
