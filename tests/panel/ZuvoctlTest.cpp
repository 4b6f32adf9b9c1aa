// zuvoctl as a real process over a program folder with a SQLite store and real engine processes.
#include "Zuvoctl.h"
#include "Command.h"
#include "DailyLog.h"
#include "PanelFixture.h"
#include "ProcessTable.h"
#include "SandboxProcess.h"

#include <QBuffer>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSysInfo>

#include <sys/stat.h>

namespace {

// The outcome of one command line. exitCode stays -1 when the process did not exit normally (a
// crash or a kill), which matches no expected status.
struct TRun
{
    int exitCode = -1;
    QString out;
    QString err;
};

class ZuvoctlTest : public PanelTest
{
protected:
    // Runs the built zuvoctl binary with the test process's environment, so an LC_ALL set by a
    // test reaches it. The whole input is written at once and the write channel closed, so a
    // command reading a password sees end of input instead of waiting. The process gets up to 60
    // seconds.
    TRun zuvoctl(const QStringList& arguments, const QByteArray& input = {}) const
    {
        QProcess process;
        process.start(QStringLiteral(ZUVO_ZUVOCTL), arguments);
        EXPECT_TRUE(process.waitForStarted());
        process.write(input);
        process.closeWriteChannel();
        EXPECT_TRUE(process.waitForFinished(60000));
        // Both streams are trimmed, so expectations compare without the trailing newline.
        return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
                QString::fromUtf8(process.readAllStandardOutput()).trimmed(),
                QString::fromUtf8(process.readAllStandardError()).trimmed()};
    }

    // The same command line run in this process, through the commands' library, over buffers.
    static TRun zuvoctlHere(const QStringList& arguments, const QByteArray& input = {})
    {
        // QBuffers serve as the console's three streams: input is preset and the two outputs
        // collect what the commands write.
        QBuffer in, out, err;
        in.setData(input);
        in.open(QIODevice::ReadOnly);
        out.open(QIODevice::WriteOnly);
        err.open(QIODevice::WriteOnly);
        TConsole console(in, out, err);
        // RunZuvoctl returns the status the binary would exit with. The buffers are read only
        // after it returns.
        const int status = RunZuvoctl(arguments, console);
        return {status, QString::fromUtf8(out.data()).trimmed(), QString::fromUtf8(err.data()).trimmed()};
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
    // Exit 2 for usage errors and 0 for --help. status and check exit 3 while the service is not
    // installed, status still printing its state on standard output.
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

// Every command and every command of operations answers --help with its usage on standard output, and a
// wrong command line with one line on standard error naming the fault and the usage, exit status 2,
// before it touches anything.
TEST_F(ZuvoctlTest, EveryCommandHasItsHelpAndRefusesABadCommandLine)
{
    configure();
    // Captured so the end of the test can prove that no help or refused command line wrote to the
    // settings.
    const QByteArray settingsBefore = readFile(QStringLiteral("Setting.ini"));
    struct Case
    {
        const char* command;            // its words, the operation's included
        std::vector<const char*> wrong; // words after them that make a usage error
        const char* fault;              // what the error line says
    };
    // One case per command and per operation. "log -f --tail" also shows that -f is a valid option
    // of log, since the fault names only --tail.
    const Case cases[] = {
        {"status", {"--verbose"}, "unknown option --verbose"},
        {"start", {"now"}, "unexpected argument \"now\""},
        {"stop", {"--force"}, "unknown option --force"},
        {"pause", {"-x"}, "unknown option -x"},
        {"continue", {"now"}, "unexpected argument \"now\""},
        {"log", {"-f", "--tail"}, "unknown option --tail"},
        {"check", {"--pause", "soon"}, "--pause takes a number of seconds"},
        {"settings", {}, "which operation?"},
        {"settings show", {"all"}, "unexpected argument \"all\""},
        {"settings set", {}, "missing KEY=VALUE..."},
        {"db", {"frob"}, "unknown operation \"frob\""},
        {"db test", {"--yes"}, "unknown option --yes"},
        {"db create-tables", {"--yes", "now"}, "unexpected argument \"now\""},
        {"account", {}, "which operation?"},
        {"account register", {"--name", "n", "--contact", "c", "--mobile", "13800000001"}, "missing CORPID"},
        {"account unregister", {"--yes="}, "unexpected value after '--yes'"},
        {"account charge", {"--mms"}, "missing CARD"},
        {"account passwd", {"old-password"}, "unexpected argument \"old-password\""},
        {"account info", {"--json"}, "unknown option --json"},
        {"send-sms", {"13800000001", "hi", "--at"}, "missing value after '--at'"},
        {"send-mms", {"13800000001", "t"}, "missing FILE"},
        {"records", {"sms", "--status", "lost"}, "--status is all, unsent, ok or failed, not \"lost\""},
        {"records", {"calls"}, "\"calls\" is not sms or mms"},
        {"about", {"--ext", "x"}, "unknown option --ext"},
    };
    // Every command name tried. The loop at the end checks these against the registered commands.
    QStringList covered;
    for (const Case& c : cases) {
        // A two-word command such as "settings show" becomes two arguments.
        const QStringList command = QString::fromUtf8(c.command).split(QLatin1Char(' '));
        covered << command.join(QLatin1Char(' '));
        SCOPED_TRACE(c.command);

        // --help: exit 0, usage on standard output starting with the command's own words, nothing
        // on standard error.
        TRun run = zuvoctl(command + QStringList{QStringLiteral("--help")});
        EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
        EXPECT_TRUE(run.out.startsWith(QStringLiteral("usage: zuvoctl ") + command.join(QLatin1Char(' '))))
            << run.out.toStdString();
        EXPECT_TRUE(run.err.isEmpty()) << run.err.toStdString();

        QStringList wrong = command;
        for (const char* word : c.wrong)
            wrong << QString::fromUtf8(word);
        SCOPED_TRACE(wrong.join(QLatin1Char(' ')).toStdString());
        run = zuvoctl(wrong);
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_TRUE(run.out.isEmpty()) << run.out.toStdString();
        EXPECT_FALSE(run.err.contains(QLatin1Char('\n'))) << run.err.toStdString();
        // For "log" with "-f --tail" this expects standard error to start with "zuvoctl log:
        // unknown option --tail (usage: zuvoctl log".
        EXPECT_TRUE(run.err.startsWith(QStringLiteral("zuvoctl %1: %2 (usage: zuvoctl %1")
                                           .arg(command.join(QLatin1Char(' ')), QString::fromUtf8(c.fault))))
            << run.err.toStdString();
    }
    // A command added without a case here fails.
    for (const TCommand& command : Commands()) {
        // Each registered name must be covered whole. For "settings set" the next check also needs
        // "settings" alone, which the "which operation?" case provides.
        EXPECT_TRUE(covered.contains(command.name)) << command.name.toStdString();
        EXPECT_TRUE(covered.contains(command.name.section(QLatin1Char(' '), 0, 0)))
            << command.name.toStdString();
    }
    EXPECT_TRUE(logTexts().isEmpty()) << logTexts().join(QLatin1Char('|')).toStdString();
    // The file's bytes are compared, so even a rewrite with the same values would fail.
    EXPECT_EQ(readFile(QStringLiteral("Setting.ini")), settingsBefore);
}

// The commands run in this process as they run as zuvoctl: the settings the process's own, standard input
// read for a password, the lines on the console's streams, the process's settings object left as it was.
TEST_F(ZuvoctlTest, CommandsRunInThisProcess)
{
    // configure returns the process's settings object. Running in this process must keep Global
    // pointing at that same object.
    TGlobal& settings = configure();
    // "PROXYPASS=-" takes the value from standard input: "proxy secret\n" is stored as "proxy
    // secret", without the newline. The success text goes to standard error and standard output
    // stays empty.
    TRun run = zuvoctlHere({QStringLiteral("settings"), QStringLiteral("set"), QStringLiteral("QUERYCNT=300"),
                            QStringLiteral("PROXYPASS=-")},
                           "proxy secret\n");
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains(QStringLiteral("保存成功"))) << run.err.toStdString();
    EXPECT_TRUE(run.out.isEmpty());
    EXPECT_EQ(Global, &settings);
    // A fresh TGlobal reads the folder's settings anew, proving the value reached disk.
    EXPECT_EQ(TGlobal(TGlobal::Role::Panel, appPath()).PROXYPASS, QStringLiteral("proxy secret"));

    run = zuvoctlHere({QStringLiteral("settings"), QStringLiteral("show")});
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    const QStringList lines = run.out.split(QLatin1Char('\n'));
    EXPECT_TRUE(lines.contains(QStringLiteral("QUERYCNT=300"))) << run.out.toStdString();
    EXPECT_TRUE(lines.contains(QStringLiteral("PROXYPASS=******")));

    // An assignment without '=' is a usage error, exit 2.
    run = zuvoctlHere({QStringLiteral("settings"), QStringLiteral("set"), QStringLiteral("QUERYCNT")});
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_TRUE(run.err.startsWith(QStringLiteral("zuvoctl settings set: not KEY=VALUE: QUERYCNT (usage:")))
        << run.err.toStdString();
    EXPECT_EQ(Global, &settings);
}

TEST_F(ZuvoctlTest, StatusReportsWaitingRowsOfARunningEngine)
{
    configure();
    createStore();
    const QDateTime now = QDateTime::currentDateTime();
    // Two waiting SMS rows, 90 and 30 seconds old, and one MMS row 3600 seconds old. The SMS row
    // with Flag=1 is excluded from the waiting count, so the JSON should report 2 and 1.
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
    // The oldest waiting row is the MMS, so the age is taken across both tables. The 100-second
    // margin covers the time between the insert and the status call.
    const int oldest = json.value(QStringLiteral("oldestWaitingSeconds")).toInt();
    EXPECT_GE(oldest, 3600);
    EXPECT_LT(oldest, 3700);
    EXPECT_FALSE(json.value(QStringLiteral("lastLogLine")).toString().isEmpty());
    // The key is absent when the store was read without error.
    EXPECT_FALSE(json.contains(QStringLiteral("storeError")));
    // The engine's own figures, under the names its metrics have.
    const QJsonObject engine = json.value(QStringLiteral("engine")).toObject();
    EXPECT_EQ(engine.value(QStringLiteral("state")).toString(), QStringLiteral("running"));
    // The reported pid is the engine process the fixture started.
    EXPECT_EQ(engine.value(QStringLiteral("pid")).toInteger(), enginePid());
    const QJsonObject metrics = engine.value(QStringLiteral("metrics")).toObject();
    for (const char* name : {"zuvo_rows_accepted_total", "zuvo_rows_waiting", "zuvo_gateway_reachable",
                             "zuvo_gateway_call_duration_seconds", "zuvo_build_info"})
        EXPECT_TRUE(metrics.contains(QLatin1String(name))) << name;
}

// Which engine holds the store's lease, as the status says it and its JSON carries it.
TEST_F(ZuvoctlTest, StatusTellsWhoHoldsTheStoresLease)
{
    configure();
    createStore();
    // julianday('now') minus 2440587.5 (the Unix epoch's Julian day), times 86400, is the current
    // Unix time in seconds by the database's own clock. The lease times below are therefore
    // relative to the store's clock.
    const QString now = QStringLiteral("((julianday('now')-2440587.5)*86400.0)");
    // Same host and same program folder as this installation, so status calls it this engine even
    // though pid 999 is not running. The holder's fields are host|folder|pid|x.
    const QString self =
        QSysInfo::machineHostName() + QLatin1Char('|') + appPath() + QStringLiteral("|999|x");
    struct Case
    {
        const char* name;
        QString holder;
        int expiresIn; // seconds from now, by the store's clock
        QString line;  // the start of the status's second line
        const char* json;
        int pid;
    };
    // An expired lease (its end 5 seconds past) reads as "none" like an empty table. since is null
    // exactly when no holder is reported (pid 0).
    const Case cases[] = {
        {"nobody yet", {}, 0, QStringLiteral("引擎租约:无"), "none", 0},
        {"another engine", QStringLiteral("otherhost|/opt/zuvo/|4321|x"), 600,
         QStringLiteral("引擎租约:另一个引擎 主机 otherhost 目录 /opt/zuvo/ 进程 4321 自"), "other", 4321},
        {"this installation", self, 600, QStringLiteral("引擎租约:本引擎 自"), "this", 999},
        {"expired", QStringLiteral("otherhost|/opt/zuvo/|4321|x"), -5, QStringLiteral("引擎租约:无"), "none",
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Emptied each time, so only this case's row is present.
        storeSql(QStringLiteral("DELETE FROM ZuvoLease;"));
        if (!c.holder.isEmpty())
            storeSql(QStringLiteral("INSERT INTO ZuvoLease VALUES ('engine', '%1', %2-60, %2+%3);")
                         .arg(c.holder, now, QString::number(c.expiresIn)));
        // With --lease, the lease line is the second line of the text output.
        const TRun text = zuvoctl({QStringLiteral("status"), QStringLiteral("--lease")});
        EXPECT_TRUE(text.out.section(QLatin1Char('\n'), 1, 1).startsWith(c.line)) << text.out.toStdString();
        const TRun json = zuvoctl({QStringLiteral("status"), QStringLiteral("--json")});
        const QJsonObject lease =
            QJsonDocument::fromJson(json.out.toUtf8()).object().value(QStringLiteral("lease")).toObject();
        EXPECT_EQ(lease.value(QStringLiteral("holder")).toString(), QLatin1String(c.json))
            << json.out.toStdString();
        EXPECT_EQ(lease.value(QStringLiteral("pid")).toInt(), c.pid);
        EXPECT_EQ(lease.value(QStringLiteral("since")).isNull(), c.pid == 0);
    }
}

TEST_F(ZuvoctlTest, StopEndsTheEngineAndStartBringsItBack)
{
    configure();
    createStore();
    placeEngine();
    installService();
    startService();
    // The engine must be seen running before stop can be tested.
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
    // A different pid shows that start launched a new process rather than finding the old one
    // alive.
    EXPECT_NE(enginePid(), pid);
}

TEST_F(ZuvoctlTest, CheckStartsAStoppedEngineAndPrintsItsLines)
{
    configure();
    createStore();
    placeEngine();
    installService();
    // The service is installed but never started. check prints both of its lines, and the engine
    // then comes up.
    const TRun run = zuvoctl({QStringLiteral("check")});
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(run.out, QStringLiteral("自动检查运行\n自动检查重启"));
    EXPECT_TRUE(Eventually([&] { return status() == QStringLiteral("运行中"); }));
}

TEST_F(ZuvoctlTest, SettingsShowAndSet)
{
    // The ConnStr password is quoted and holds a semicolon; masking has to replace the whole
    // quoted value. The output must also not contain "secret" from PROXYPASS.
    writeSettings({QStringLiteral("[Setting]"), QStringLiteral("DBTYPE=SQLITE"),
                   QStringLiteral("ConnStr=Provider=MySQL;Server=h;User ID=u;Password=\"s;cret\";Port=3306"),
                   QStringLiteral("PROXYPASS=proxy-secret")});
    const auto show = [&] { return zuvoctl({QStringLiteral("settings"), QStringLiteral("show")}); };
    TRun run = show();
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    const QStringList lines = run.out.split(QLatin1Char('\n'));
    EXPECT_TRUE(
        lines.contains(QStringLiteral("ConnStr=Provider=MySQL;Server=h;User ID=u;Password=******;Port=3306")))
        << run.out.toStdString();
    EXPECT_TRUE(lines.contains(QStringLiteral("PROXYPASS=******")));
    EXPECT_FALSE(run.out.contains(QStringLiteral("secret")));
    // QUERYCNT, SendWindow and MetricsAddr are missing from the file. show prints their defaults:
    // 500, 4 and an empty address.
    EXPECT_TRUE(lines.contains(QStringLiteral("QUERYCNT=500")));
    EXPECT_TRUE(lines.contains(QStringLiteral("SendWindow=4")));
    EXPECT_TRUE(lines.contains(QStringLiteral("MetricsAddr=")));

    struct Case
    {
        QStringList assignments;
        int exitCode;
        const char* err; // contained in standard error
    };
    // Exit 1 for values that fail the settings' checks and exit 2 for an unknown key, a bad
    // boolean, an unknown method, or a password given on the command line instead of "-". When a
    // valid assignment (QUERYCNT=300) comes with a refused one, the file stays byte for byte as
    // before, so nothing of the call is written.
    const Case cases[] = {
        {{QStringLiteral("QUERYCNT=300"), QStringLiteral("SLEEPY=5")}, 1, "发送间隔((毫秒)必须为>=10的数字"},
        {{QStringLiteral("DBTYPE=INFORMIX")}, 1, "请选择数据库类型"},
        {{QStringLiteral("SendWindow=0")}, 1, "同时发送数必须为1-64数字"},
        {{QStringLiteral("QUERYCNT=300"), QStringLiteral("SendWindow=65")}, 1, "同时发送数必须为1-64数字"},
        {{QStringLiteral("MetricsAddr=127.0.0.1:http")}, 1, "指标地址无法识别:端口应为 0-65535 的数字"},
        {{QStringLiteral("Colour=blue")}, 2, "unknown key"},
        {{QStringLiteral("CanSend=yes")}, 2, "0 or 1"},
        {{QStringLiteral("method=carrier-pigeon")}, 2, "webservice"},
        {{QStringLiteral("PROXYPASS=typed")}, 2, "standard input"},
    };
    const QByteArray before = readFile(QStringLiteral("Setting.ini"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.assignments.join(QLatin1Char(' ')).toStdString());
        run = zuvoctl(QStringList{QStringLiteral("settings"), QStringLiteral("set")} + c.assignments);
        EXPECT_EQ(run.exitCode, c.exitCode);
        EXPECT_TRUE(run.err.contains(QString::fromUtf8(c.err))) << run.err.toStdString();
        EXPECT_EQ(readFile(QStringLiteral("Setting.ini")), before); // nothing of a refused set
    }

    // Key names match regardless of case ("queryCnt" sets QueryCnt) and values are trimmed (" 300
    // " becomes 300, " 9612 " becomes "9612"). ConnStr, not assigned here, keeps its quotes.
    run =
        zuvoctl({QStringLiteral("settings"), QStringLiteral("set"), QStringLiteral("queryCnt= 300 "),
                 QStringLiteral("method=soap"), QStringLiteral("PROXYPASS=-"), QStringLiteral("CanRevMMS=0"),
                 QStringLiteral("SendWindow=16"), QStringLiteral("MetricsAddr= 9612 ")},
                "new proxy pw\n");
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains(QStringLiteral("保存成功")));
    const TGlobal reread(TGlobal::Role::Panel, appPath());
    EXPECT_EQ(reread.QueryCnt, 300);
    EXPECT_EQ(reread.SendWindow, 16);
    EXPECT_EQ(reread.MetricsAddr, QStringLiteral("9612"));
    EXPECT_EQ(reread.method, QStringLiteral("soap"));
    EXPECT_EQ(reread.PROXYPASS, QStringLiteral("new proxy pw"));
    EXPECT_FALSE(reread.CanRevMMS);
    EXPECT_EQ(reread.ConnStr,
              QStringLiteral("Provider=MySQL;Server=h;User ID=u;Password=\"s;cret\";Port=3306"));
}

TEST_F(ZuvoctlTest, DatabaseTestAndTableCreation)
{
    configure(true, true);
    TGlobal& settings = *Global;
    ASSERT_TRUE(settings.WriteSetting(QStringLiteral("DBTYPE"), QStringLiteral("SQLITE")));
    QDir().mkpath(appPath() + QStringLiteral("sql"));
    // Places the single-store SQLite script under the program folder's sql directory before the
    // table creation runs.
    ASSERT_TRUE(QFile::copy(QStringLiteral(ZUVO_SQL_DIR "/single/SQLITE.sql"),
                            appPath() + QStringLiteral("sql/SQLITE.sql")));

    // The test creates nothing: without the store's file it fails.
    TRun run = zuvoctl({QStringLiteral("db"), QStringLiteral("test")});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.err.startsWith(QStringLiteral("数据库连接错误:"))) << run.err.toStdString();
    // A failed connection test does not create the store's file.
    EXPECT_FALSE(QFile::exists(appPath() + QStringLiteral("store.db")));
    // An empty file is enough for the connection test to succeed.
    writeFile(QStringLiteral("store.db"), {});
    run = zuvoctl({QStringLiteral("db"), QStringLiteral("test")});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.err, QStringLiteral("数据库连接成功"));

    // Without --yes the question is answered Cancel: nothing happens.
    run = zuvoctl({QStringLiteral("db"), QStringLiteral("create-tables")});
    // Without --yes the command exits 1 and names the option, and no table appears in the file.
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.err.contains(QStringLiteral("--yes")));
    EXPECT_FALSE(QFile::exists(appPath() + QStringLiteral("store.db")) &&
                 readFile(QStringLiteral("store.db")).contains("SendSms"));

    // The store file it creates is the service's group's too, whatever the caller's umask: the service
    // runs as another user of that group.
    QFile::remove(appPath() + QStringLiteral("store.db"));
    // The child inherits this umask. A plain create with 0666 under 022 would give 0644, so the
    // expected 0660 shows the command sets group read and write itself. The previous mask is
    // restored right after the run.
    const mode_t umask = ::umask(022);
    run = zuvoctl({QStringLiteral("db"), QStringLiteral("create-tables"), QStringLiteral("--yes")});
    ::umask(umask);
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_TRUE(run.err.endsWith(QStringLiteral("创建表成功")));
    EXPECT_TRUE(readFile(QStringLiteral("store.db")).contains("SendSms"));
    struct stat created = {};
    ASSERT_EQ(::stat(QFile::encodeName(appPath() + QStringLiteral("store.db")).constData(), &created), 0);
    EXPECT_EQ(created.st_mode & 0777, 0660u);

    ASSERT_TRUE(settings.WriteSetting(QStringLiteral("ConnStr"),
                                      QStringLiteral("Provider=SQLite;Data Source=no/such/dir/x.db")));
    run = zuvoctl({QStringLiteral("db"), QStringLiteral("test")});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.err.startsWith(QStringLiteral("数据库连接错误:")));
}

TEST_F(ZuvoctlTest, AccountOperationsWithPasswordsFromStandardInput)
{
    TSandboxProcess sandbox;
    writeSettings({QStringLiteral("[Setting]"), QStringLiteral("method=webservice"),
                   QStringLiteral("URL0=") + sandbox.zuvoWSDescription()});
    const QString corp = QStringLiteral("corp66");
    const auto account = [&](const QStringList& arguments, const QByteArray& input = {}) {
        return zuvoctl(QStringList{QStringLiteral("account")} + arguments, input);
    };
    // The account is missing its mobile number, which each call below appends.
    const QStringList registration{QStringLiteral("register"),  corp,
                                   QStringLiteral("--name"),    QStringLiteral("甲"),
                                   QStringLiteral("--contact"), QStringLiteral("张三"),
                                   QStringLiteral("--mobile")};

    // A five-digit mobile number is refused with exit 1. With a valid one the account is
    // registered, and the password read from standard input is saved without appearing as plain
    // text in Setting.ini.
    TRun run = account(registration + QStringList{QStringLiteral("12345")}, "pw66\n");
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err, QStringLiteral("请输入正确手机号码"));
    run = account(registration + QStringList{QStringLiteral("13800000000")}, "pw66\n");
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(run.err, QStringLiteral("恭喜您注册成功"));
    EXPECT_EQ(TGlobal(TGlobal::Role::Panel, appPath()).CorpPWD, QStringLiteral("pw66"));
    EXPECT_FALSE(readFile(QStringLiteral("Setting.ini")).contains("pw66"));

    run = account({QStringLiteral("info")});
    EXPECT_EQ(run.exitCode, 0);
    // A fresh account has nothing left of either kind.
    EXPECT_EQ(run.out, QStringLiteral("短信剩余条数:0\n彩信剩余条数:0"));

    sandbox.addCard(QStringLiteral("S-9"), QStringLiteral("c9"), 0, 12);
    // The card's secret comes from standard input. The amount charged is printed on standard
    // error.
    run = account({QStringLiteral("charge"), QStringLiteral("S-9")}, "c9\n");
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.err, QStringLiteral("12"));

    // With three lines of input the change is refused and exits 1. With the old and the new
    // password it succeeds, and the saved password becomes new66.
    run = account({QStringLiteral("passwd")}, "pw66\nnew66\nnew67\n");
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err, QStringLiteral("密码验证错误"));
    run = account({QStringLiteral("passwd")}, "pw66\nnew66\n");
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(TGlobal(TGlobal::Role::Panel, appPath()).CorpPWD, QStringLiteral("new66"));

    // Without --yes nothing is unregistered and the saved corp ID stays.
    run = account({QStringLiteral("unregister")});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(TGlobal(TGlobal::Role::Panel, appPath()).CorpID, corp);
    run = account({QStringLiteral("unregister"), QStringLiteral("--yes")});
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_TRUE(run.err.endsWith(QStringLiteral("注销成功")));
    EXPECT_TRUE(TGlobal(TGlobal::Role::Panel, appPath()).CorpID.isEmpty());
}

// Every command's exit status: 0 done, 1 refused by the gateway or failed (a gateway out of reach among
// them), 2 bad usage, 3 the service not installed. A status other than 0 comes with its line on standard
// error.
TEST_F(ZuvoctlTest, ExitStatusesOfEveryCommand)
{
    TSandboxProcess sandbox;
    const QString corp = QStringLiteral("corp88");
    sandbox.addAccount(corp, QStringLiteral("pw88"));
    sandbox.addCard(QStringLiteral("S-1"), QStringLiteral("c1"), 0, 5);
    const QString url0 = QStringLiteral("URL0=") + sandbox.zuvoWSDescription();
    // Rewrites the whole settings file with the given URL0 line and saves the account with the
    // given password. An ASSERT inside the lambda leaves only the lambda, not the test.
    const auto settings = [&](const QString& url, const QString& password) {
        writeSettings({QStringLiteral("[Setting]"), QStringLiteral("method=webservice"), url,
                       QStringLiteral("DBTYPE=SQLITE"),
                       QStringLiteral("ConnStr=Provider=SQLite;Data Source=store.db")});
        ASSERT_TRUE(loadGlobal(TGlobal::Role::Panel).SaveAccount(corp, password));
    };
    settings(url0, QStringLiteral("pw88"));
    createStore();
    placeEngine();
    writeFile(QStringLiteral("c.tms"), QByteArray(300, 'x'));
    writeFile(QStringLiteral("info.txt"), "about\r\n");
    WriteLog(QStringLiteral("zuvoctl test"));

    struct Case
    {
        QStringList arguments;
        QByteArray input;
        int status;
    };
    // Runs each case of a phase and checks its exit status. Any non-zero status must come with
    // text on standard error, except for status, which reports on standard output.
    const auto check = [&](const char* phase, std::initializer_list<Case> cases) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(phase) + ": " + c.arguments.join(QLatin1Char(' ')).toStdString());
            const TRun run = zuvoctl(c.arguments, c.input);
            EXPECT_EQ(run.exitCode, c.status) << run.err.toStdString();
            // "status" answers with the state on standard output, "获取错误" among them.
            if (c.status != 0 && c.arguments.first() != QLatin1String("status")) {
                EXPECT_FALSE(run.err.isEmpty());
            }
        }
    };
    const auto args = [](std::initializer_list<const char*> words) {
        QStringList list;
        for (const char* w : words)
            list << QString::fromUtf8(w);
        return list;
    };

    // Built from the full path of c.tms, so the command does not depend on its working directory.
    const QStringList sendMms = args({"send-mms", "13800000001", "t"}) << appPath() + QStringLiteral("c.tms");

    check("bad usage", {{args({"frobnicate"}), {}, 2},
                        {args({"status", "--verbose"}), {}, 2},
                        {args({"start", "now"}), {}, 2},
                        {args({"stop", "now"}), {}, 2},
                        {args({"pause", "now"}), {}, 2},
                        {args({"continue", "now"}), {}, 2},
                        {args({"log", "--tail"}), {}, 2},
                        {args({"check", "--pause", "soon"}), {}, 2},
                        {args({"settings", "frob"}), {}, 2},
                        {args({"settings", "set", "Colour=blue"}), {}, 2},
                        {args({"db", "frob"}), {}, 2},
                        {args({"account", "frob"}), {}, 2},
                        {args({"account", "charge"}), {}, 2},
                        {args({"send-sms", "13800000001"}), {}, 2},
                        {args({"send-mms", "13800000001", "t"}), {}, 2},
                        {args({"records", "sms", "--status", "lost"}), {}, 2},
                        {args({"about", "now"}), {}, 2}});
    // Runs before installService, so every service command exits 3.
    check("not installed", {{args({"status"}), {}, 3},
                            {args({"start"}), {}, 3},
                            {args({"stop"}), {}, 3},
                            {args({"pause"}), {}, 3},
                            {args({"continue"}), {}, 3},
                            {args({"check"}), {}, 3}});
    // The phases change the sandbox, and their order matters. The charge here uses up card S-1, so
    // the charges in the next phase are refused. passwd sets pw88 to pw88, so the saved password
    // still works afterwards.
    check("done", {{args({"settings", "show"}), {}, 0},
                   {args({"db", "test"}), {}, 0},
                   {args({"account", "info"}), {}, 0},
                   {args({"account", "charge", "S-1"}), "c1\n", 0},
                   {args({"account", "passwd"}), "pw88\npw88\n", 0},
                   {args({"send-sms", "13800000001", "hi"}), {}, 0},
                   {sendMms, {}, 0},
                   {args({"records", "sms"}), {}, 0},
                   {args({"log"}), {}, 0},
                   {args({"about"}), {}, 0}});
    // Registering corp88 is refused, since the sandbox already has that account.
    check(
        "refused by the gateway",
        {{args({"account", "charge", "S-1"}), "c1\n", 1}, // the card is used up
         {args({"account", "charge", "S-1", "--mms"}), "c1\n", 1},
         {args({"account", "passwd"}), "wrong\nnew88\n", 1},
         {args({"account", "register", "corp88", "--name", "n", "--contact", "c", "--mobile", "13800000001"}),
          "pw\n", 1}});
    // Only the saved password changes. Every command that logs in to the gateway is refused with
    // exit 1.
    settings(url0, QStringLiteral("not-the-password"));
    check("refused by the gateway: a wrong password", {{args({"account", "info"}), {}, 1},
                                                       {args({"account", "charge", "S-1"}), "c1\n", 1},
                                                       {args({"send-sms", "13800000001", "hi"}), {}, 1},
                                                       {sendMms, {}, 1},
                                                       {args({"account", "unregister", "--yes"}), {}, 1}});
    // Loopback port 1, where the test runs no gateway. Every gateway command exits 1, as a refusal
    // does.
    settings(QStringLiteral("URL0=http://127.0.0.1:1/ZuvoWS.asmx?WSDL"), QStringLiteral("pw88"));
    check(
        "gateway out of reach",
        {{args({"account", "info"}), {}, 1},
         {args({"account", "charge", "S-1"}), "c1\n", 1},
         {args({"account", "passwd"}), "pw88\nnew88\n", 1},
         {args({"account", "register", "corp89", "--name", "n", "--contact", "c", "--mobile", "13800000001"}),
          "pw\n", 1},
         {args({"account", "unregister", "--yes"}), {}, 1},
         {args({"send-sms", "13800000001", "hi"}), {}, 1},
         {sendMms, {}, 1}});
    // The right password again, and the service installed, so the service commands can succeed. A
    // second stop of a stopped engine still exits 0.
    settings(url0, QStringLiteral("pw88"));
    installService();
    check(
        "done, installed",
        {{args({"start"}), {}, 0},
         {args({"status"}), {}, 0},
         {args({"pause"}), {}, 0},
         {args({"continue"}), {}, 0},
         {args({"check"}), {}, 0},
         {args({"stop"}), {}, 0},
         {args({"stop"}), {}, 0}, // stopped already: stopped as asked
         {args({"account", "register", "corp89", "--name", "n", "--contact", "c", "--mobile", "13800000001"}),
          "pw89\n", 0},
         {args({"account", "unregister", "--yes"}), {}, 0}});
}

// Test sends from a shell under two locales: the scheduled time travels in the one form of each service.
TEST_F(ZuvoctlTest, SendsUnderEachLocale)
{
    TSandboxProcess sandbox;
    const QString corp = QStringLiteral("corp44");
    sandbox.addAccount(corp, QStringLiteral("pw44"));
    writeFile(QStringLiteral("c.tms"), QByteArray(300, 'x'));
    struct Case
    {
        const char* method;
        const char* locale;
        const char* wire;
    };
    // Each transport's wire form is fixed: soap receives the time as written, the web service as
    // bare digits. The locale must change neither.
    const Case cases[] = {
        {"soap", "de_DE.UTF-8", "2014-03-05 08:07:06"},
        {"soap", "en_US.UTF-8", "2014-03-05 08:07:06"},
        {"webservice", "de_DE.UTF-8", "20140305080706"},
        {"webservice", "zh_CN.UTF-8", "20140305080706"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.method) + " " + c.locale);
        writeSettings({QStringLiteral("[Setting]"), QStringLiteral("method=") + QLatin1String(c.method),
                       QStringLiteral("URL0=") + sandbox.zuvoWSDescription(),
                       QStringLiteral("URl2=") + sandbox.sservice1Endpoint()});
        loadGlobal(TGlobal::Role::Panel).SaveAccount(corp, QStringLiteral("pw44"));
        // Set in the test process and inherited by the zuvoctl runs below, then unset before the
        // next case's settings.
        qputenv("LC_ALL", c.locale);
        // The sandbox lives across the loop and its journal keeps growing, so each case checks
        // only the two entries it added.
        const int before = static_cast<int>(sandbox.journal(corp).size());
        TRun run =
            zuvoctl({QStringLiteral("send-sms"), QStringLiteral("13800000001"), QStringLiteral("hello"),
                     QStringLiteral("--at"), QStringLiteral("2014-03-05 08:07:06")});
        EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
        run = zuvoctl({QStringLiteral("send-mms"), QStringLiteral("13800000001"), QStringLiteral("title"),
                       appPath() + QStringLiteral("c.tms"), QStringLiteral("--at"),
                       QStringLiteral("2014-03-05 08:07:06")});
        EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
        // 300 bytes divided by 1024, rounded down, gives 0K.
        EXPECT_EQ(run.out, QStringLiteral("内容长度:0K"));
        qunsetenv("LC_ALL");
        const QJsonArray sent = sandbox.journal(corp);
        ASSERT_EQ(sent.size(), before + 2);
        for (int i = before; i < sent.size(); ++i)
            EXPECT_EQ(sent[i][QStringLiteral("sendTime")].toString(), QString::fromUtf8(c.wire));
    }
    // An unreadable --at exits 1 with the schedule message, not 2 as a usage error would.
    const TRun bad = zuvoctl({QStringLiteral("send-sms"), QStringLiteral("13800000001"), QStringLiteral("x"),
                              QStringLiteral("--at"), QStringLiteral("someday")});
    EXPECT_EQ(bad.exitCode, 1);
    EXPECT_EQ(bad.err, QStringLiteral("请输入定时日期时间"));
}

TEST_F(ZuvoctlTest, RecordsAsTextCsvAndWorkbook)
{
    configure();
    createStore();
    // A failed row (Flag 2) whose content holds a comma and quotes, and a sent row (Flag 1).
    storeSql(QStringLiteral("insert into SendSms(Phone,sContent,SendDate,Flag,Status) values"
                            "('13800000001','a, \"b\"','2026-05-10 12:00:00',2,'Fail:余额不足'),"
                            "('13800000002','c','2026-05-10 13:00:00',1,'1');"));
    // Only the failed row is selected. The text form has a header, the tab-separated row ending
    // with the status word and the gateway's answer, then a Count line.
    TRun run = zuvoctl({QStringLiteral("records"), QStringLiteral("sms"), QStringLiteral("--status"),
                        QStringLiteral("failed")});
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    QStringList lines = run.out.split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 3);
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("1\t13800000001\ta, \"b\"\t2026-05-10 12:00:00\t")));
    EXPECT_TRUE(lines[1].endsWith(QStringLiteral("\t失败\tFail:余额不足")));
    EXPECT_EQ(lines[2], QStringLiteral("Count:1"));

    // The 12:00 row falls before --sent-from and drops out. The CSV form has a header and one row,
    // and no Count line.
    run = zuvoctl({QStringLiteral("records"), QStringLiteral("sms"), QStringLiteral("--sent-from"),
                   QStringLiteral("2026-05-10 12:30"), QStringLiteral("--csv")});
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    lines = run.out.split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("2,13800000002,c,2026-05-10 13:00:00,")));

    run = zuvoctl({QStringLiteral("records"), QStringLiteral("sms"), QStringLiteral("--csv"),
                   QStringLiteral("--phone"), QStringLiteral("0001")});
    // CSV quoting wraps the field and doubles its quotes: a, "b" becomes "a, ""b""".
    EXPECT_TRUE(run.out.contains(QStringLiteral("\"a, \"\"b\"\"\"")));

    const QString book = appPath() + QStringLiteral("r.xlsx");
    run = zuvoctl({QStringLiteral("records"), QStringLiteral("mms"), QStringLiteral("--xlsx"), book});
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_TRUE(QFile::exists(book));

    // A missing table name, an unreadable date and an unknown status are usage errors, exit 2.
    for (const QStringList& bad : {QStringList{QStringLiteral("records")},
                                   QStringList{QStringLiteral("records"), QStringLiteral("sms"),
                                               QStringLiteral("--sent-to"), QStringLiteral("tomorrow")},
                                   QStringList{QStringLiteral("records"), QStringLiteral("sms"),
                                               QStringLiteral("--status"), QStringLiteral("lost")}})
        EXPECT_EQ(zuvoctl(bad).exitCode, 2) << bad.join(QLatin1Char(' ')).toStdString();
}

} // namespace
