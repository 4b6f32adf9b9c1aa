// zuvoctl as a real process over a program folder with a SQLite store and real engine processes.
#include "PanelFixture.h"
#include "ProcessTable.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

namespace {

struct TRun
{
    int exitCode = -1;
    QString out;
    QString err;
};

class ZuvoctlTest : public PanelTest
{
protected:
    TRun zuvoctl(const QStringList& arguments) const
    {
        QProcess process;
        process.start(QStringLiteral(ZUVO_ZUVOCTL), arguments);
        EXPECT_TRUE(process.waitForStarted());
        EXPECT_TRUE(process.waitForFinished(60000));
        return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
                QString::fromUtf8(process.readAllStandardOutput()).trimmed(),
                QString::fromUtf8(process.readAllStandardError()).trimmed()};
    }
};

TEST_F(ZuvoctlTest, UsageAndAMissingService)
{
    configure();
    struct Case
    {
        QStringList arguments;
        int exitCode;
        const char* out; // start of standard output, or where the complaint goes (standard error) when null
    };
    const Case cases[] = {
        {{}, 2, "usage: zuvoctl"},
        {{QStringLiteral("--help")}, 0, "usage: zuvoctl"},
        {{QStringLiteral("frobnicate")}, 2, nullptr},
        {{QStringLiteral("status"), QStringLiteral("--verbose")}, 2, nullptr},
        {{QStringLiteral("stop"), QStringLiteral("now")}, 2, nullptr},
        {{QStringLiteral("check"), QStringLiteral("--pause"), QStringLiteral("soon")}, 2, nullptr},
        {{QStringLiteral("status")}, 3, "获取错误"},
        {{QStringLiteral("check")}, 3, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.join(QLatin1Char(' ')).toStdString());
        const TRun run = zuvoctl(c.arguments);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.err.toStdString();
        if (c.out) {
            EXPECT_TRUE(run.out.startsWith(QString::fromUtf8(c.out))) << run.out.toStdString();
        } else {
            EXPECT_FALSE(run.err.isEmpty());
        }
    }
    // Nothing was installed or logged by a command that failed.
    EXPECT_TRUE(logTexts().isEmpty()) << logTexts().join(QLatin1Char('|')).toStdString();
}

TEST_F(ZuvoctlTest, StatusReportsWaitingRowsOfARunningEngine)
{
    configure();
    createStore();
    const QDateTime now = QDateTime::currentDateTime();
    storeSql(
        QStringLiteral("insert into SendSms(Phone,sContent,CreateDate) values('1','a','%1'),('2','b','%2');"
                       "insert into SendSms(Phone,sContent,Flag) values('3','sent',1);"
                       "insert into SendMms(Phone,sTitle,CreateDate) values('4','t','%3');")
            .arg(sqliteTime(now.addSecs(-90)), sqliteTime(now.addSecs(-30)), sqliteTime(now.addSecs(-3600))));
    placeEngine();
    installService();
    startService();

    const TRun run = zuvoctl({QStringLiteral("status"), QStringLiteral("--json")});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    const QJsonObject json = QJsonDocument::fromJson(run.out.toUtf8()).object();
    EXPECT_EQ(json.value(QStringLiteral("status")).toString(), QStringLiteral("运行中"));
    EXPECT_EQ(json.value(QStringLiteral("waitingSms")).toInt(), 2);
    EXPECT_EQ(json.value(QStringLiteral("waitingMms")).toInt(), 1);
    const int oldest = json.value(QStringLiteral("oldestWaitingSeconds")).toInt();
    EXPECT_GE(oldest, 3600);
    EXPECT_LT(oldest, 3700);
    EXPECT_FALSE(json.value(QStringLiteral("lastLogLine")).toString().isEmpty());
    EXPECT_FALSE(json.contains(QStringLiteral("storeError")));
}

TEST_F(ZuvoctlTest, StopEndsTheEngineAndStartBringsItBack)
{
    configure();
    createStore();
    placeEngine();
    installService();
    startService();
    const qint64 pid = enginePid();
    ASSERT_NE(pid, 0);

    TRun run = zuvoctl({QStringLiteral("stop")});
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(run.out, QStringLiteral("停止"));
    // stop returns only when the engine process is gone.
    EXPECT_FALSE(IsProcessRunning(pid, appPath() + QStringLiteral("ZuvoEngineSVC")));

    run = zuvoctl({QStringLiteral("start")});
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_TRUE(Eventually([&] { return status() == QStringLiteral("运行中"); }));
    EXPECT_NE(enginePid(), pid);
}

TEST_F(ZuvoctlTest, CheckStartsAStoppedEngineAndPrintsItsLines)
{
    configure();
    createStore();
    placeEngine();
    installService();
    const TRun run = zuvoctl({QStringLiteral("check")});
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(run.out, QStringLiteral("自动检查运行\n自动检查重启"));
    EXPECT_TRUE(Eventually([&] { return status() == QStringLiteral("运行中"); }));
}

} // namespace
