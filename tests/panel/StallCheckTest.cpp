// The five-minute stall check: its decision and log lines against a real SQLite store, and the start and
// restart it sets off against real engine processes.
#include "StallCheck.h"
#include "MainPanel.h"
#include "PanelFixture.h"

#include <QProcess>
#include <QSignalSpy>

namespace {

using StallCheckTest = PanelTest;

const QDateTime t0(QDate(2026, 3, 14), QTime(10, 0, 0));

TEST_F(StallCheckTest, DecidesFromStatusAndOldestWaitingSms)
{
    struct Case
    {
        const char* name;
        const char* status;
        const char* sql; // run on a fresh store
        TStallCheck::Outcome outcome;
        QStringList lines;
    };
    const QString run = QStringLiteral("自动检查运行");
    const auto row = [](int secondsAgo, int flag = 0) {
        return QStringLiteral(
                   "insert into SendSms(Phone,sContent,CreateDate,Flag) values('13800000000','x','%1',%2);")
            .arg(sqliteTime(t0.addSecs(-secondsAgo)))
            .arg(flag);
    };
    const std::string atLimit = row(300).toStdString();
    const std::string pastLimit = row(301).toStdString();
    const std::string pastLimitAfterYoung = (row(10) + row(400)).toStdString();
    const std::string oldButSent = row(4000, 1).toStdString();
    const Case cases[] = {
        {"service not installed", "获取错误", "", TStallCheck::Outcome::NotInstalled, {}},
        {"stopped", "停止", "", TStallCheck::Outcome::Start, {run, QStringLiteral("自动检查重启")}},
        {"paused counts as not running",
         "暂停",
         "",
         TStallCheck::Outcome::Start,
         {run, QStringLiteral("自动检查重启")}},
        {"running, nothing waits", "运行中", "", TStallCheck::Outcome::Nothing, {run}},
        {"running, oldest waits exactly 300 s",
         "运行中",
         atLimit.c_str(),
         TStallCheck::Outcome::Nothing,
         {run}},
        {"running, oldest waits 301 s",
         "运行中",
         pastLimit.c_str(),
         TStallCheck::Outcome::Restart,
         {run, QStringLiteral("自动检查重启5分")}},
        // The first waiting row by ID decides, as the engine sends in that order.
        {"first waiting row is young",
         "运行中",
         pastLimitAfterYoung.c_str(),
         TStallCheck::Outcome::Nothing,
         {run}},
        {"old rows already sent", "运行中", oldButSent.c_str(), TStallCheck::Outcome::Nothing, {run}},
        {"waiting row without CreateDate",
         "运行中",
         "insert into SendSms(Phone,sContent,CreateDate) values('13800000000','x',NULL);",
         TStallCheck::Outcome::Nothing,
         {run}},
    };
    TGlobal& settings = configure();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(appPath() + QStringLiteral("store.db"));
        createStore();
        if (*c.sql)
            storeSql(QString::fromUtf8(c.sql));
        TStallCheck check(settings, [] { return t0; });
        EXPECT_EQ(check.Run(QString::fromUtf8(c.status)), c.outcome);
        EXPECT_EQ(check.Lines(), c.lines);
    }
}

TEST_F(StallCheckTest, AStoreErrorIsLoggedAndChangesNothing)
{
    TGlobal& settings = configure(); // store.db has no tables
    TStallCheck check(settings, [] { return t0; });
    EXPECT_EQ(check.Run(QStringLiteral("运行中")), TStallCheck::Outcome::Failed);
    ASSERT_EQ(check.Lines().size(), 2);
    EXPECT_TRUE(check.Lines()[1].startsWith(QStringLiteral("自动检查:"))) << check.Lines()[1].toStdString();
    EXPECT_GT(check.Lines()[1].size(), 5); // the store's message follows
    EXPECT_TRUE(logTexts().contains(check.Lines()[1]));
}

TEST_F(StallCheckTest, StartsAStoppedEngine)
{
    TGlobal& settings = configure();
    createStore();
    placeEngine();
    installService();
    TMainPanel panel(settings, prompt);
    QSignalSpy done(&panel, &TMainPanel::stallCheckDone);
    EXPECT_EQ(panel.RunStallCheck(), TStallCheck::Outcome::Start);
    // The start runs beside the panel; the check is done with it.
    EXPECT_TRUE(Eventually([&] { return done.count() == 1; }));
    EXPECT_TRUE(Eventually([&] { return status() == QStringLiteral("运行中"); }));
    const QStringList texts = logTexts();
    EXPECT_TRUE(texts.contains(QStringLiteral("自动检查运行")));
    EXPECT_TRUE(texts.contains(QStringLiteral("自动检查重启")));
    EXPECT_TRUE(prompt.infos.isEmpty()) << prompt.infos.join(QLatin1Char('|')).toStdString();
}

TEST_F(StallCheckTest, RestartsAStalledEngineWithoutBlocking)
{
    TGlobal& settings = configure();
    createStore();
    placeEngine();
    installService();
    startService();
    const qint64 before = enginePid();
    ASSERT_NE(before, 0);
    storeSql(QStringLiteral("insert into SendSms(Phone,sContent,CreateDate) values('13800000000','x','%1');")
                 .arg(sqliteTime(t0.addSecs(-301))));

    TMainPanel panel(settings, prompt);
    panel.SetClock([] { return t0; });
    panel.SetRestartPause(300);
    panel.Engine().SetStopGrace(5000);
    QSignalSpy done(&panel, &TMainPanel::stallCheckDone);
    EXPECT_EQ(panel.RunStallCheck(), TStallCheck::Outcome::Restart);
    // The check returned at once; the start follows the stop and the pause.
    EXPECT_EQ(done.count(), 0);
    // A second check while the restart is under way does nothing.
    EXPECT_EQ(panel.RunStallCheck(), TStallCheck::Outcome::Nothing);
    ASSERT_TRUE(Eventually([&] { return done.count() == 1; }));
    EXPECT_EQ(done.first().first().value<TStallCheck::Outcome>(), TStallCheck::Outcome::Restart);
    EXPECT_TRUE(Eventually([&] { return status() == QStringLiteral("运行中") && enginePid() != 0; }));
    EXPECT_NE(enginePid(), before);
    EXPECT_TRUE(logTexts().contains(QStringLiteral("自动检查重启5分")));
    EXPECT_TRUE(prompt.infos.isEmpty()) << prompt.infos.join(QLatin1Char('|')).toStdString();
}

// A restart under way ends as the person last asked: unticking the check, "停止服务" and zuvoctl stop
// from a shell leave the engine stopped; "退出" starts it at once instead of after the pause.
TEST_F(StallCheckTest, APendingRestartFollowsThePersonsLastRequest)
{
    enum class Action
    {
        Untick,
        StopButton,
        ZuvoctlStop,
        Exit,
    };
    struct Case
    {
        const char* name;
        Action action;
        bool runs;
        const char* line;
    };
    const Case cases[] = {
        {"unticking the check", Action::Untick, false, "自动检查重启取消:停止5分钟检查"},
        {"the stop button", Action::StopButton, false, "自动检查重启取消:停止服务"},
        {"zuvoctl stop", Action::ZuvoctlStop, false, "自动检查重启取消:服务已被停止"},
        {"ending the panel", Action::Exit, true, "自动检查重启:退出前启动服务"},
    };
    TGlobal& settings = configure();
    createStore();
    placeEngine();
    installService();
    storeSql(QStringLiteral("insert into SendSms(Phone,sContent,CreateDate) values('13800000000','x','%1');")
                 .arg(sqliteTime(t0.addSecs(-301))));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        startService();
        const qint64 before = enginePid();
        TMainPanel panel(settings, prompt);
        panel.SetClock([] { return t0; });
        // The pause lasts longer than the test: whatever the person does falls into the restart's wait.
        // A stop from a shell may be recorded only after the panel's own stop has ended (the engine may
        // not even have been up yet): then the end of the pause finds it, so that pause is short.
        panel.SetRestartPause(c.action == Action::ZuvoctlStop ? 2000 : 3600 * 1000);
        panel.Engine().SetStopGrace(5000);
        panel.SetStallCheckOn(true);
        QSignalSpy done(&panel, &TMainPanel::stallCheckDone);
        QSignalSpy ready(&panel, &TMainPanel::readyToExit);
        ASSERT_EQ(panel.RunStallCheck(), TStallCheck::Outcome::Restart);
        ASSERT_TRUE(panel.RestartPending());
        switch (c.action) {
        case Action::Untick:
            panel.SetStallCheckOn(false);
            break;
        case Action::StopButton:
            panel.StopEngine(true);
            break;
        case Action::ZuvoctlStop: {
            QProcess zuvoctl;
            zuvoctl.start(QStringLiteral(ZUVO_ZUVOCTL), {QStringLiteral("stop")});
            ASSERT_TRUE(zuvoctl.waitForFinished(60000));
            EXPECT_EQ(zuvoctl.exitCode(), 0) << zuvoctl.readAllStandardError().constData();
            break;
        }
        case Action::Exit:
            EXPECT_FALSE(panel.PrepareExit());
            ASSERT_TRUE(Eventually([&] { return ready.count() == 1; }));
            break;
        }
        ASSERT_TRUE(Eventually([&] { return done.count() == 1 && !panel.Engine().IsStopping(); }));
        EXPECT_FALSE(panel.RestartPending());
        EXPECT_TRUE(logTexts().contains(QString::fromUtf8(c.line)))
            << logTexts().join(QLatin1Char('|')).toStdString();
        if (c.runs) {
            EXPECT_TRUE(Eventually([&] { return status() == QStringLiteral("运行中") && enginePid() != 0; }));
            EXPECT_NE(enginePid(), before);
        } else {
            EXPECT_TRUE(Eventually([&] { return status() == QStringLiteral("停止"); }));
            EXPECT_EQ(enginePid(), 0);
        }
        EXPECT_TRUE(prompt.infos.isEmpty()) << prompt.infos.join(QLatin1Char('|')).toStdString();
    }
}

TEST_F(StallCheckTest, CheckBoxSwitchesThePeriodicCheck)
{
    TGlobal& settings = configure();
    createStore();
    placeEngine();
    installService();
    startService();
    TMainPanel panel(settings, prompt);
    panel.SetTimerPeriods(5000, 50);
    QSignalSpy done(&panel, &TMainPanel::stallCheckDone);
    EXPECT_FALSE(panel.StallCheckOn());
    panel.SetStallCheckOn(true);
    ASSERT_TRUE(Eventually([&] { return done.count() >= 2; }, 5000));
    EXPECT_EQ(done.first().first().value<TStallCheck::Outcome>(), TStallCheck::Outcome::Nothing);
    panel.SetStallCheckOn(false);
    QCoreApplication::processEvents();
    const int count = done.count();
    Eventually([] { return false; }, 300);
    EXPECT_EQ(done.count(), count);
}

} // namespace
