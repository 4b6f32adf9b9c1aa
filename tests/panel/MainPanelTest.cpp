// The main window's state without widgets: RefreshState, the status tick and the log view.
#include "MainPanel.h"

#include "AnsiCodec.h"
#include "DailyLog.h"
#include "LogTail.h"
#include "PanelFixture.h"
#include "ServiceState.h"

#include <QDir>

namespace {

using MainPanelTest = PanelTest;

// Each case loads fresh settings and a new panel. RefreshState returns true only when both a
// connection string and an account are set, and the status timer runs only then.
TEST_F(MainPanelTest, RefreshStateFollowsStoreAndAccount)
{
    struct Case
    {
        const char* name;
        bool store;
        bool account;
        const char* statusLine;
        bool result;
    };
    // The first two cases stop at a line asking for the missing setting. Only the complete case
    // reaches the tick, and that tick's single dot ends the status line.
    const Case cases[] = {
        {"no connection string", false, true, "请先配置数据库...", false},
        {"no account", true, false, "请先注册...", false},
        // Complete: one tick runs at once; the service of this folder is not installed.
        {"complete", true, true, "服务状态:获取错误.", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TGlobal& settings = configure(c.account, c.store);
        TMainPanel panel(settings, prompt);
        EXPECT_EQ(panel.RefreshState(), c.result);
        const TMainPanel::TView& view = panel.View();
        EXPECT_EQ(view.statusLine, QString::fromUtf8(c.statusLine));
        EXPECT_EQ(view.transport, QStringLiteral("[webservice]"));
        EXPECT_EQ(view.accountActions, c.account);
        EXPECT_EQ(view.startEnabled, c.result); // "获取错误" enables only the start
        EXPECT_FALSE(view.stopEnabled);
        EXPECT_EQ(panel.StatusTimerActive(), c.result);
        EXPECT_TRUE(prompt.infos.isEmpty());
    }
}

// A stand-in for the service manager that reports a given status text: the transient states of a
// real service cannot be held still long enough to be read.
class TFixedStatusManager : public TServiceManager
{
public:
    // The base is built on an empty setup. StatusText hands back the given text, every action
    // returns false without touching its error argument, and only the query error text makes
    // IsInstalled false.
    explicit TFixedStatusManager(QString text) : TServiceManager({}), m_text(std::move(text)) {}
    QString BackendName() const override { return QStringLiteral("fixed"); }
    bool IsInstalled() override { return m_text != ServiceQueryErrorText(); }
    QString StatusText() override { return m_text; }
    bool Start(QString*) override { return false; }
    bool Stop(QString*) override { return false; }
    bool Pause(QString*) override { return false; }
    bool Continue(QString*) override { return false; }
    bool Install(QString*) override { return false; }
    bool Uninstall(QString*) override { return false; }

private:
    QString m_text;
};

TEST_F(MainPanelTest, StatusTickEnablesStartAndStopAndRunsTheDots)
{
    TGlobal& settings = configure();
    struct Case
    {
        const char* status;
        bool start;
        bool stop;
    };
    const Case cases[] = {
        {"停止", true, false},    {"获取错误", true, false}, {"运行中", false, true},
        {"启动中", false, false}, {"关闭中", false, false},  {"恢复中", false, false},
        {"暂停中", false, false}, {"暂停", false, false},    {"未知", false, false},
    };
    // One panel serves every case, so the dot count carries over from tick to tick.
    TMainPanel panel(settings, prompt);
    int dots = 0;
    for (const Case& c : cases) {
        const QString status = QString::fromUtf8(c.status);
        // The factory is replaced before each tick and captures the text by value, so the tick
        // reads exactly this case's status.
        panel.Engine().SetManagerFactory([status] { return std::make_unique<TFixedStatusManager>(status); });
        panel.StatusTick();
        // The dots cycle from one to five: starting from 0, the nine ticks expect 1, 2, 3, 4, 5,
        // 1, 2, 3, 4, because 5 % 5 + 1 wraps back to one.
        dots = dots % 5 + 1;
        EXPECT_EQ(panel.View().statusLine,
                  QStringLiteral("服务状态:") + status + QString(dots, QLatin1Char('.')));
        // Start is enabled only for the stopped and query-error texts, and stop only for the
        // running text; pending, paused and unknown texts disable both.
        EXPECT_EQ(panel.View().startEnabled, c.start) << c.status;
        EXPECT_EQ(panel.View().stopEnabled, c.stop) << c.status;
    }
}

TEST_F(MainPanelTest, StatusTickOfARunningEngine)
{
    TGlobal& settings = configure();
    placeEngine();
    installService();
    startService();
    TMainPanel panel(settings, prompt);
    // RefreshState runs one tick at once, which is why the line ends in a single dot.
    ASSERT_TRUE(panel.RefreshState());
    EXPECT_EQ(panel.View().statusLine, QStringLiteral("服务状态:运行中."));
    EXPECT_FALSE(panel.View().startEnabled);
    EXPECT_TRUE(panel.View().stopEnabled);
    // The engine's own lines reach the log view.
    EXPECT_TRUE(Eventually([&] {
        // The engine writes its log on its own, so the ticks repeat until its start line reaches
        // the view.
        panel.StatusTick();
        return panel.View().logText.contains(QStringLiteral("服务启动..."));
    }));
}

// The window says which engine sends on the store, from the store's lease.
TEST_F(MainPanelTest, StatusTickTellsWhichEngineHoldsTheLease)
{
    TGlobal& settings = configure();
    createStore();
    // This is a time expression that sqlite3 evaluates at insert time; the lease row takes it as
    // its first time and that value plus 600 as its second.
    const QString now = QStringLiteral("((julianday('now')-2440587.5)*86400.0)");
    struct Case
    {
        const char* name;
        QString insert; // the lease row, if any
        QString line;   // the start of the lease line
    };
    const Case cases[] = {
        {"nobody", {}, QStringLiteral("引擎租约:无")},
        {"another engine",
         QStringLiteral("INSERT INTO ZuvoLease VALUES ('engine', 'otherhost|/opt/zuvo/|4321|x', %1, %1+600);")
             .arg(now),
         QStringLiteral("引擎租约:另一个引擎 主机 otherhost 目录 /opt/zuvo/ 进程 4321 自")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The lease table is emptied first, so each case sees only its own row.
        storeSql(QStringLiteral("DELETE FROM ZuvoLease;") + c.insert);
        TMainPanel panel(settings, prompt);
        ASSERT_TRUE(panel.RefreshState());
        EXPECT_TRUE(panel.View().leaseLine.startsWith(c.line)) << panel.View().leaseLine.toStdString();
    }
    // A store that cannot be read says so instead of naming no one.
    settings.ConnStr =
        QStringLiteral("Provider=SQLite;Data Source=") + appPath() + QStringLiteral("missing/x.db");
    // Even though the store's folder is missing, RefreshState succeeds; only the lease line
    // reports the failed read.
    TMainPanel panel(settings, prompt);
    ASSERT_TRUE(panel.RefreshState());
    EXPECT_TRUE(panel.View().leaseLine.startsWith(QStringLiteral("引擎租约:无法读取 ")))
        << panel.View().leaseLine.toStdString();
}

TEST_F(MainPanelTest, LogViewShowsTheEndOfTodaysFile)
{
    TGlobal& settings = configure();
    const QString path = LogFilePath(appPath(), QDate::currentDate());
    TMainPanel panel(settings, prompt);

    // A file shorter than the tail is shown whole, CRLF included.
    writeFile(QStringLiteral("Log/") + QFileInfo(path).fileName(), "9:5:3 short\r\n");
    panel.StatusTick();
    EXPECT_EQ(panel.View().logText, QStringLiteral("9:5:3 short\r\n"));

    QByteArray longLog;
    // Lines are added until the file passes 1500 bytes, and the view then holds just its last 1000
    // bytes, which may start mid-line. Every byte is ASCII, so Latin-1 decodes it.
    for (int i = 0; longLog.size() < 1500; ++i)
        longLog += "10:0:" + QByteArray::number(i % 60) + " line " + QByteArray::number(i) + "\r\n";
    writeFile(QStringLiteral("Log/") + QFileInfo(path).fileName(), longLog);
    panel.StatusTick();
    EXPECT_EQ(panel.View().logText, QString::fromLatin1(longLog.right(1000)));

    // No file for today: the view keeps what it showed.
    QFile::remove(path);
    panel.StatusTick();
    EXPECT_EQ(panel.View().logText, QString::fromLatin1(longLog.right(1000)));
}

TEST_F(MainPanelTest, LogViewDecodesTheConfiguredCodePage)
{
    // With GBK as the code page, WriteLog stores the text as GBK bytes, as the raw read confirms,
    // and the view must decode them back.
    writeSettings({QStringLiteral("[Setting]"), QStringLiteral("CodePage=GBK")});
    TGlobal& settings = loadGlobal(TGlobal::Role::Panel);
    ASSERT_EQ(AnsiCodePage(), QStringLiteral("GBK"));
    WriteLog(QStringLiteral("自动检查运行"));
    const QByteArray raw =
        readFile(QStringLiteral("Log/") + QFileInfo(LogFilePath(appPath(), QDate::currentDate())).fileName());
    ASSERT_TRUE(raw.contains(ToCodePage(QStringLiteral("自动检查运行"), QStringLiteral("GBK"))));
    TMainPanel panel(settings, prompt);
    panel.StatusTick();
    EXPECT_TRUE(panel.View().logText.contains(QStringLiteral("自动检查运行")))
        << panel.View().logText.toStdString();
}

TEST_F(MainPanelTest, LogTailStopsAtAZeroByte)
{
    // The explicit length 12 keeps the embedded zero, which the const char* constructor alone
    // would treat as the end; ReadLogTail must stop there by itself.
    writeFile(QStringLiteral("zero.txt"), QByteArray("before\0after", 12));
    EXPECT_EQ(ReadLogTail(appPath() + QStringLiteral("zero.txt")), QStringLiteral("before"));
    // A missing file gives no value at all, not an empty string.
    EXPECT_FALSE(ReadLogTail(appPath() + QStringLiteral("missing.txt")).has_value());
}

TEST_F(MainPanelTest, LogFolderAndHelpDocument)
{
    TGlobal& settings = configure();
    TMainPanel panel(settings, prompt);
    // While the Log folder exists, its path comes back with no notice; once the folder is removed,
    // the action fails and tells the user once.
    EXPECT_EQ(panel.LogFolder(), appPath() + QStringLiteral("Log"));
    EXPECT_TRUE(prompt.infos.isEmpty());
    QDir(appPath() + QStringLiteral("Log")).removeRecursively();
    EXPECT_FALSE(RunAction([&] { panel.LogFolder(); }));
    EXPECT_EQ(prompt.infos, QStringList{QStringLiteral("没有日志")});
    EXPECT_EQ(panel.HelpDocument(), appPath() + QStringLiteral("使用说明.html"));
}

// Opening the log folder or the guide always answers: taken by the desktop's launcher, or told.
TEST_F(MainPanelTest, OpeningOnTheDesktopAlwaysAnswers)
{
    TGlobal& settings = configure();
    TMainPanel panel(settings, prompt);
    const QString guide = appPath() + QStringLiteral("使用说明.html");
    struct Case
    {
        const char* name;
        bool exists;
        bool launcherStarts;
        bool launched; // the launcher was asked
        bool told;
    };
    const Case cases[] = {
        {"the guide is opened", true, true, true, false},
        {"no launcher on the desktop", true, false, true, true},
        {"the guide is not there", false, true, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        prompt.infos.clear();
        // The guide is removed each time, so the exists flag alone decides whether it is there.
        QFile::remove(guide);
        if (c.exists)
            writeFile(QStringLiteral("使用说明.html"), "<html></html>");
        QStringList asked;
        // The launcher records each path it is asked to open and answers as the case says; a
        // missing guide is reported without asking it.
        const bool opened = panel.OpenOnDesktop(guide, [&](const QString& path) {
            asked << path;
            return c.launcherStarts;
        });
        // Opening succeeds exactly when nothing is told; a refusing launcher and a missing file
        // give the same notice.
        EXPECT_EQ(opened, !c.told);
        EXPECT_EQ(asked, c.launched ? QStringList{guide} : QStringList{});
        EXPECT_EQ(prompt.infos, c.told ? QStringList{QStringLiteral("无法打开:") + guide} : QStringList{});
    }
}

} // namespace
