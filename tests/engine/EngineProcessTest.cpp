// The engine program itself, in the foreground as its supervisor runs it, driven by signals: the whole
// path from the service host through the real worker to the sandbox and the store.
#include "EngineFixture.h"

#include <QDir>
#include <QFile>
#include <QJsonObject>
#include <QLocale>
#include <QProcess>
#include <QThread>
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

class EngineProcessTest : public EngineFixture
{
protected:
    void TearDown() override
    {
        if (engine.state() != QProcess::NotRunning) {
            engine.kill(); // only the process this test started
            engine.waitForFinished(5000);
        }
        EngineFixture::TearDown();
    }

    // `locale` (for example "de_DE.UTF-8") becomes the engine's LC_ALL.
    // `exe`: the program to run, the build's own by default.
    void startEngine(const QString& locale = {}, const QString& exe = QStringLiteral(ZUVO_ENGINE_EXE))
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("ZUVO_HOME"), appPath());
        env.insert(QStringLiteral("ZUVO_TIME_SCALE"), QStringLiteral("0.01"));
        if (!locale.isEmpty())
            env.insert(QStringLiteral("LC_ALL"), locale);
        engine.setProcessEnvironment(env);
        engine.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        engine.start(exe, {QStringLiteral("-run")});
        ASSERT_TRUE(engine.waitForStarted(5000));
    }
    void signal(int sig) { ::kill(static_cast<pid_t>(engine.processId()), sig); }
    int logCount(const QString& text) const { return static_cast<int>(logLines().filter(text).size()); }

    QProcess engine;
};

TEST_F(EngineProcessTest, PauseHoldsEverythingUntilContinueAndStopEndsTheProcess)
{
    configure(QStringLiteral("webservice"));
    if (HasFatalFailure())
        return;
    store.disconnect(); // the engine's own connection is the only writer while it runs
    startEngine();
    ASSERT_TRUE(waitFor([&] { return logCount(QStringLiteral("WS线程启动")) == 1; }, 30))
        << logLines().join(QLatin1Char('\n')).toStdString();

    signal(SIGUSR1);
    ASSERT_TRUE(waitFor([&] { return logCount(QStringLiteral("服务暂定...")) == 1; }, 10));
    ASSERT_TRUE(store.connect(Global->ConnStr));
    for (int i = 0; i < 5; ++i)
        insertSms(QStringLiteral("1380000000") + QString::number(i), QStringLiteral("paused"));
    // Long enough for many passes of the loop at this time scale: nothing may leave while paused.
    QThread::msleep(1500);
    EXPECT_EQ(waiting(), 5);
    EXPECT_EQ(journal().size(), 0);

    signal(SIGUSR2);
    ASSERT_TRUE(waitFor([&] { return waiting() == 0; }, 30))
        << logLines().join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(journal().size(), 5);
    EXPECT_EQ(logCount(QStringLiteral("服务恢复..")), 1);

    // A stop while paused ends the halted worker and the process.
    signal(SIGUSR1);
    ASSERT_TRUE(waitFor([&] { return logCount(QStringLiteral("服务暂定...")) == 2; }, 10));
    signal(SIGTERM);
    ASSERT_TRUE(engine.waitForFinished(10000));
    EXPECT_EQ(engine.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(engine.exitCode(), 0);
    EXPECT_EQ(logCount(QStringLiteral("服务停止...")), 1);
}

TEST_F(EngineProcessTest, PoisonRowsAndAnUnreachableGatewayNeitherBlockNorFloodTheQueue)
{
    // Each dropped answer is an unknown outcome: resent here as often as it takes.
    configure(QStringLiteral("webservice"),
              {QStringLiteral("FaultTries=1"), QStringLiteral("UnknownResends=1000")});
    if (HasFatalFailure())
        return;
    sandbox->admin(QStringLiteral("/admin/poison"), {{QStringLiteral("text"), QStringLiteral("POISON")}});
    insertSms(QStringLiteral("13800000001"), QStringLiteral("A~B"));
    sql(QStringLiteral("UPDATE SendSms SET sContent=REPLACE(sContent, '~', char(0))"));
    insertSms(QStringLiteral("13800000002"), QStringLiteral("POISON"));
    insertSms(QStringLiteral("13800000003"), QStringLiteral("good"));
    store.disconnect();
    startEngine();
    ASSERT_TRUE(store.connect(Global->ConnStr));
    const auto dump = [&] { return logLines().join(QLatin1Char('\n')).toStdString(); };
    ASSERT_TRUE(waitFor([&] { return waiting() == 0; }, 30)) << dump();

    // The gateway drops every connection for a while, then answers again.
    const qsizetype before = logLines().size();
    sandbox->setFault(QStringLiteral("drop"));
    insertSms(QStringLiteral("13800000004"), QStringLiteral("during"));
    insertSms(QStringLiteral("13800000005"), QStringLiteral("during, too"));
    QThread::msleep(2000);
    EXPECT_EQ(waiting(), 2);
    sandbox->setFault(QStringLiteral("none"));
    ASSERT_TRUE(waitFor([&] { return waiting() == 0; }, 30)) << dump();
    signal(SIGTERM);
    ASSERT_TRUE(engine.waitForFinished(10000));

    QStringList outage = logLines().mid(before);
    ASSERT_EQ(outage.filter(QStringLiteral("网关恢复连接")).size(), 1) << dump();
    outage = outage.mid(0, outage.indexOf(outage.filter(QStringLiteral("网关恢复连接")).first()));
    outage.removeIf([](const QString& l) { return l == QStringLiteral("线程正在运行"); });
    // An answer that broke off after the request went out: the batch may have been taken, each time
    // said with its IDs; resent, as the setting's default asks.
    const QStringList unknown = outage.filter(QStringLiteral("发送结果未知,重新发送:ID=4"));
    EXPECT_FALSE(unknown.isEmpty()) << dump();
    outage.removeIf([](const QString& l) { return l.contains(QStringLiteral("发送结果未知,重新发送:ID=")); });
    // So may a receive's broken answer have carried messages: said for each such receive.
    outage.removeIf([](const QString& l) { return l.contains(QStringLiteral("接收结果未知,可能丢失:")); });
    EXPECT_EQ(outage.size(), 1) << dump();
    // Per row: what the store says and what the gateway received.
    QMap<qint64, qint64> flags;
    for (const TStoreRecord& r : rows(QStringLiteral("SELECT ID, Flag FROM SendSms")))
        flags.insert(r.integer(QStringLiteral("ID")), r.integer(QStringLiteral("Flag")));
    EXPECT_EQ(flags, (QMap<qint64, qint64>{{1, 1}, {2, 2}, {3, 1}, {4, 1}, {5, 1}}));
    EXPECT_TRUE(rows(QStringLiteral("SELECT Status FROM SendSms WHERE ID=2"))
                    .first()
                    .text(QStringLiteral("Status"))
                    .contains(QStringLiteral("cannot take the message")));
    QMap<QString, QString> received;
    for (const QJsonValue& e : journal())
        received.insert(e[QStringLiteral("phone")].toString(), e[QStringLiteral("content")].toString());
    EXPECT_EQ(received,
              (QMap<QString, QString>{{QStringLiteral("13800000001"), QStringLiteral("AB")},
                                      {QStringLiteral("13800000003"), QStringLiteral("good")},
                                      {QStringLiteral("13800000004"), QStringLiteral("during")},
                                      {QStringLiteral("13800000005"), QStringLiteral("during, too")}}));
    EXPECT_EQ(journal().size(), 4);
}

// A store file another user made, which the service's user may read but not write (as one a desktop user
// creates with mode 0644): the gateway's answers wait in the journal, nothing more is sent, one line says
// which file and why; once the file is the service's, the answers reach the rows and nothing is sent twice.
TEST_F(EngineProcessTest, AStoreTheServiceCannotWriteHoldsSendingUntilItCan)
{
    configure(QStringLiteral("webservice"), {QStringLiteral("CanRev=0"), QStringLiteral("CanRevMMS=0")});
    if (HasFatalFailure())
        return;
    insertSms(QStringLiteral("13800000001"), QStringLiteral("A"));
    store.disconnect();
    // The program folder is the service user's (here nobody), with the program itself in it; root, who
    // starts the engine, hands it to the folder's owner. The store file stays root's, mode 0644.
    constexpr uid_t nobody = 65534;
    const QString exe = appPath() + QStringLiteral("ZuvoEngineSVC");
    ASSERT_TRUE(::link(ZUVO_ENGINE_EXE, QFile::encodeName(exe).constData()) == 0 ||
                QFile::copy(QStringLiteral(ZUVO_ENGINE_EXE), exe));
    QDir().mkpath(appPath() + QStringLiteral("Log"));
    for (const QString& name :
         QDir(appPath()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System)) {
        if (!name.startsWith(QLatin1String("store.db"))) {
            ASSERT_EQ(::lchown(QFile::encodeName(appPath() + name).constData(), nobody, nobody), 0);
        }
    }
    ASSERT_EQ(::chown(QFile::encodeName(appPath()).constData(), nobody, nobody), 0);
    ::chmod(QFile::encodeName(appPath()).constData(), 0755);
    ::chmod(QFile::encodeName(appPath() + QStringLiteral("store.db")).constData(), 0644);
    startEngine({}, exe);
    const auto dump = [&] { return logLines().join(QLatin1Char('\n')).toStdString(); };
    // The engine cannot take the store's lease in a file it may not write: nothing is sent, and the
    // line says why, once.
    const QString held = QStringLiteral("引擎租约无法续期:");
    ASSERT_TRUE(waitFor([&] { return logCount(held) > 0; }, 30)) << dump();
    const QString line = logLines().filter(held).first();
    EXPECT_TRUE(line.contains(appPath() + QStringLiteral("store.db")) &&
                line.contains(QStringLiteral("属主:root:")) && line.contains(QStringLiteral("权限:0644")) &&
                line.contains(QStringLiteral("引擎用户:nobody")))
        << line.toStdString();
    // More rows come; nothing is sent while the engine cannot write the store.
    ASSERT_TRUE(store.connect(Global->ConnStr));
    insertSms(QStringLiteral("13800000002"), QStringLiteral("B"));
    store.disconnect();
    QThread::msleep(1500);
    EXPECT_EQ(journal().size(), 0);
    EXPECT_EQ(logCount(held), 1) << dump();

    // The file (and the log files beside it) become the service's.
    for (const QString& name : QDir(appPath()).entryList({QStringLiteral("store.db*")}, QDir::Files))
        ASSERT_EQ(::chown(QFile::encodeName(appPath() + name).constData(), nobody, nobody), 0);
    ASSERT_TRUE(store.connect(Global->ConnStr));
    ASSERT_TRUE(waitFor([&] { return waiting() == 0; }, 30)) << dump();
    signal(SIGTERM);
    ASSERT_TRUE(engine.waitForFinished(10000));
    EXPECT_EQ(journal().size(), 2);
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM SendSms WHERE Flag=1")), 2);
    EXPECT_EQ(logCount(held), 1) << dump();
    EXPECT_EQ(logCount(QStringLiteral("发送结果写入失败")), 0) << dump();
}

// A desktop user of the service's group, not the folder's owner, creates the store's tables with
// zuvoctl under an everyday umask; the service, running as the folder's owner, sends from it and marks
// the row. Here the folder is nobody's with the group nogroup (set-group-ID, as the package makes it),
// and the desktop user is a uid of that group without a name.
TEST_F(EngineProcessTest, AStoreAGroupMemberCreatedIsTheServices)
{
    configure(QStringLiteral("webservice"), {QStringLiteral("CanRev=0"), QStringLiteral("CanRevMMS=0")});
    if (HasFatalFailure())
        return;
    store.disconnect();
    for (const QString& name : QDir(appPath()).entryList({QStringLiteral("store.db*")}, QDir::Files))
        ASSERT_TRUE(QFile::remove(appPath() + name));
    constexpr uid_t owner = 65534;
    constexpr gid_t group = 65534;
    constexpr uid_t member = 65533;
    const QString engineExe = appPath() + QStringLiteral("ZuvoEngineSVC");
    const QString ctlExe = appPath() + QStringLiteral("zuvoctl");
    for (const auto& [built, placed] : {std::pair{QStringLiteral(ZUVO_ENGINE_EXE), engineExe},
                                        std::pair{QStringLiteral(ZUVO_ZUVOCTL), ctlExe}})
        ASSERT_TRUE(::link(QFile::encodeName(built).constData(), QFile::encodeName(placed).constData()) ==
                        0 ||
                    QFile::copy(built, placed));
    ASSERT_TRUE(QDir().mkpath(appPath() + QStringLiteral("sql")));
    ASSERT_TRUE(QFile::copy(QStringLiteral(ZUVO_SQL_DIR "/single/SQLITE.sql"),
                            appPath() + QStringLiteral("sql/SQLITE.sql")));
    QDir().mkpath(appPath() + QStringLiteral("Log"));
    QDir().mkpath(appPath() + QStringLiteral("run"));
    for (const QString& name :
         {QString(), QStringLiteral("Log"), QStringLiteral("run"), QStringLiteral("sql"),
          QStringLiteral("sql/SQLITE.sql"), QStringLiteral("Setting.ini")})
        ASSERT_EQ(::lchown(QFile::encodeName(appPath() + name).constData(), owner, group), 0)
            << name.toStdString();
    for (const QString& folder : {QString(), QStringLiteral("Log"), QStringLiteral("run")})
        ::chmod(QFile::encodeName(appPath() + folder).constData(), 02770);
    ::chmod(QFile::encodeName(appPath() + QStringLiteral("Setting.ini")).constData(), 0660);

    QProcess ctl;
    ctl.setChildProcessModifier([] {
        const gid_t groups[] = {group};
        ::umask(022);
        if (::setgroups(1, groups) != 0 || ::setgid(group) != 0 || ::setuid(member) != 0)
            ::_exit(126);
    });
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("ZUVO_HOME"), appPath());
    ctl.setProcessEnvironment(env);
    ctl.start(ctlExe, {QStringLiteral("db"), QStringLiteral("create-tables"), QStringLiteral("--yes")});
    ASSERT_TRUE(ctl.waitForFinished(60000));
    ASSERT_EQ(ctl.exitCode(), 0) << ctl.readAllStandardError().toStdString();
    struct stat created = {};
    ASSERT_EQ(::stat(QFile::encodeName(appPath() + QStringLiteral("store.db")).constData(), &created), 0);
    EXPECT_EQ(created.st_uid, member);
    EXPECT_EQ(created.st_gid, group);
    EXPECT_EQ(created.st_mode & 0777, 0660u);

    ASSERT_TRUE(store.connect(Global->ConnStr));
    insertSms(QStringLiteral("13800000001"), QStringLiteral("from a member's store"));
    startEngine({}, engineExe);
    const auto dump = [&] { return logLines().join(QLatin1Char('\n')).toStdString(); };
    ASSERT_TRUE(waitFor([&] { return waiting() == 0; }, 30)) << dump();
    signal(SIGTERM);
    ASSERT_TRUE(engine.waitForFinished(10000));
    EXPECT_EQ(scalar(QStringLiteral("SELECT Flag FROM SendSms WHERE ID=1")), 1);
    EXPECT_EQ(logCount(QStringLiteral("发送结果写入失败")), 0) << dump();
    EXPECT_EQ(journal().size(), 1);
}

// The engine killed while a call is out: the next start finds the call without its end and follows the
// setting. The gateway took the batch in both cases.
class EngineKilledInACallTest : public EngineProcessTest,
                                public ::testing::WithParamInterface<std::pair<const char*, int>>
{
};

TEST_P(EngineKilledInACallTest, TheNextStartFollowsTheSetting)
{
    const auto [setting, flag] = GetParam();
    configure(QStringLiteral("webservice"), {QStringLiteral("UnknownOutcome=") + QLatin1String(setting),
                                             QStringLiteral("CanRev=0"), QStringLiteral("CanRevMMS=0")});
    if (HasFatalFailure())
        return;
    store.disconnect();
    startEngine();
    const auto dump = [&] { return logLines().join(QLatin1Char('\n')).toStdString(); };
    ASSERT_TRUE(waitFor([&] { return logCount(QStringLiteral("WS线程启动")) == 1; }, 30)) << dump();
    sandbox->setFault(QStringLiteral("delay"), {{QStringLiteral("ms"), QStringLiteral("2000")},
                                                {QStringLiteral("count"), QStringLiteral("1")}});
    ASSERT_TRUE(store.connect(Global->ConnStr));
    insertSms(QStringLiteral("13800000001"), QStringLiteral("in flight"));
    store.disconnect();
    // The call's intent is in the journal just before the request goes out.
    ASSERT_TRUE(waitFor(
        [&] {
            return readFile(QStringLiteral("run/outcomes.journal"))
                .split('\n')
                .contains(QByteArray("I 1 1 1 ") + QByteArray::number(qChecksum("I 1 1 1"), 16));
        },
        30))
        << dump();
    QThread::msleep(500);
    signal(SIGKILL);
    ASSERT_TRUE(engine.waitForFinished(10000));

    startEngine();
    ASSERT_TRUE(store.connect(Global->ConnStr));
    ASSERT_TRUE(waitFor([&] { return waiting() == 0 && journal().size() >= 1; }, 30)) << dump();
    QThread::msleep(2500); // the delayed call has long been taken by now
    signal(SIGTERM);
    ASSERT_TRUE(engine.waitForFinished(10000));
    const TStoreRecord row = rows(QStringLiteral("SELECT Flag, Status FROM SendSms")).first();
    EXPECT_EQ(row.integer(QStringLiteral("Flag")), flag);
    const bool fail = flag == 2;
    if (fail) {
        EXPECT_EQ(row.text(QStringLiteral("Status")), QStringLiteral("发送结果未知"));
    }
    EXPECT_EQ(journal().size(), fail ? 1 : 2);
    EXPECT_EQ(logCount((fail ? QStringLiteral("发送结果未知,标记失败:ID=1 ")
                             : QStringLiteral("发送结果未知,重新发送:ID=1 ")) +
                       QStringLiteral("原因:调用中进程结束")),
              1)
        << dump();
}

INSTANTIATE_TEST_SUITE_P(Settings, EngineKilledInACallTest,
                         ::testing::Values(std::make_pair("resend", 1), std::make_pair("fail", 2)),
                         [](const auto& info) { return std::string(info.param.first); });

// Killed again and again while it sends, with unknown outcomes marked failed: no message reaches the
// gateway twice, and every row the store calls sent reached it once; one call at a time, and a window of
// calls in flight.
class EngineKilledUnderLoadTest : public EngineProcessTest, public ::testing::WithParamInterface<int>
{
};

TEST_P(EngineKilledUnderLoadTest, KilledAtRandomNothingIsSentTwice)
{
    const int window = GetParam();
    configure(QStringLiteral("webservice"),
              {QStringLiteral("UnknownOutcome=fail"), QStringLiteral("SLEEPX=0"), QStringLiteral("CanRev=0"),
               QStringLiteral("CanRevMMS=0"), QStringLiteral("SendWindow=") + QString::number(window)});
    if (HasFatalFailure())
        return;
    constexpr int rowCount = 4000;
    sql(QStringLiteral("BEGIN"));
    for (int i = 0; i < rowCount; ++i)
        insertSms(QStringLiteral("139%1").arg(i, 8, 10, QLatin1Char('0')), QStringLiteral("row %1").arg(i));
    sql(QStringLiteral("COMMIT"));
    store.disconnect();
    const auto dump = [&] { return logLines().join(QLatin1Char('\n')).toStdString(); };
    std::srand(20261213);
    QList<qint64> waitingAtKill;
    for (int round = 0; round < 4; ++round) {
        startEngine();
        ASSERT_TRUE(waitFor([&] { return logCount(QStringLiteral("WS线程启动")) == round + 1; }, 30))
            << dump();
        QThread::msleep(300 + std::rand() % 700);
        signal(SIGKILL);
        ASSERT_TRUE(engine.waitForFinished(10000));
        ASSERT_TRUE(store.connect(Global->ConnStr));
        waitingAtKill << waiting();
        store.disconnect();
    }
    // Kills that met the engine in the middle of its work, each leaving rows behind it sent and waiting.
    EXPECT_GE(std::count_if(waitingAtKill.begin(), waitingAtKill.end(),
                            [&](qint64 w) { return w > 0 && w < rowCount; }),
              2)
        << dump();
    startEngine();
    ASSERT_TRUE(store.connect(Global->ConnStr));
    ASSERT_TRUE(waitFor([&] { return waiting() == 0; }, 120)) << dump();
    signal(SIGTERM);
    ASSERT_TRUE(engine.waitForFinished(10000));

    QMap<QString, int> arrivals;
    for (const QJsonValue& e : journal())
        ++arrivals[e[QStringLiteral("phone")].toString()];
    int unknown = 0;
    for (const TStoreRecord& r : rows(QStringLiteral("SELECT Phone, Flag, Status FROM SendSms"))) {
        const QString phone = r.text(QStringLiteral("Phone"));
        EXPECT_LE(arrivals.value(phone), 1) << phone.toStdString();
        if (r.integer(QStringLiteral("Flag")) == 1) {
            EXPECT_EQ(arrivals.value(phone), 1) << phone.toStdString();
        } else {
            EXPECT_EQ(r.text(QStringLiteral("Status")), QStringLiteral("发送结果未知"))
                << phone.toStdString();
            ++unknown;
        }
    }
    // At most the calls out at each kill: one, or the window.
    EXPECT_LE(unknown, 4 * window);
}

INSTANTIATE_TEST_SUITE_P(Windows, EngineKilledUnderLoadTest, ::testing::Values(1, 4),
                         [](const auto& info) { return "window" + std::to_string(info.param); });

TEST_F(EngineProcessTest, UnreachableWebServiceEndsTheServiceWithAFailure)
{
    configure(QStringLiteral("webservice"), {QStringLiteral("URL0=http://127.0.0.1:1/WSS/ZuvoWS.asmx?WSDL"),
                                             QStringLiteral("HttpConnectTimeout=2")});
    if (HasFatalFailure())
        return;
    startEngine();
    ASSERT_TRUE(engine.waitForFinished(30000));
    EXPECT_NE(engine.exitCode(), 0);
    EXPECT_EQ(logCount(QStringLiteral("WS 账户检查失败")), 1);
    EXPECT_EQ(logCount(QStringLiteral("WS线程启动")), 0);
}

TEST_F(EngineProcessTest, AccountSwitchStoresTheAccountEnciphered)
{
    writeSettings({QStringLiteral("[Setting]"), QStringLiteral("SLEEPX=7")});
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("ZUVO_HOME"), appPath());
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(ZUVO_ENGINE_EXE), {QStringLiteral("-account"), QStringLiteral("corp09")});
    ASSERT_TRUE(p.waitForStarted(5000));
    p.write("secret 9\n");
    p.closeWriteChannel();
    ASSERT_TRUE(p.waitForFinished(10000));
    EXPECT_EQ(p.exitCode(), 0);
    EXPECT_FALSE(readFile(QStringLiteral("Setting.ini")).contains("secret"));
    const TGlobal& g = loadGlobal();
    EXPECT_EQ(g.CorpID, QStringLiteral("corp09"));
    EXPECT_EQ(g.CorpPWD, QStringLiteral("secret 9"));
    EXPECT_EQ(g.SleepX, 7);

    // No password on standard input: refused, the stored account stays.
    for (const QByteArray& input : {QByteArray(), QByteArray("\n"), QByteArray("\r\n")}) {
        QProcess empty;
        empty.setProcessEnvironment(env);
        empty.start(QStringLiteral(ZUVO_ENGINE_EXE), {QStringLiteral("-account"), QStringLiteral("corp10")});
        ASSERT_TRUE(empty.waitForStarted(5000));
        empty.write(input);
        empty.closeWriteChannel();
        ASSERT_TRUE(empty.waitForFinished(10000));
        EXPECT_NE(empty.exitCode(), 0);
        EXPECT_TRUE(empty.readAllStandardError().contains("No password"));
        EXPECT_EQ(loadGlobal().CorpID, QStringLiteral("corp09"));
    }
}

// Scheduled SOAP sends from an engine running under a locale: the time travels in the one fixed form the
// gateway reads, and a DelayDate text written in the locale's own short form is read.
class EngineLocaleTest : public EngineProcessTest, public ::testing::WithParamInterface<const char*>
{
};

TEST_P(EngineLocaleTest, ScheduledSoapSendsCarryOneTimeForm)
{
    configure(QStringLiteral("soap"));
    if (HasFatalFailure())
        return;
    const QString name = QString::fromLatin1(GetParam());
    const QDateTime evening(QDate(2026, 12, 31), QTime(20, 7));
    insertSms(QStringLiteral("13800000001"), QStringLiteral("A"),
              QDateTime(QDate(2026, 12, 31), QTime(8, 7, 6)));
    insertSms(QStringLiteral("13800000002"), QStringLiteral("B"), QDateTime(QDate(2027, 1, 2), QTime(0, 0)));
    insertSms(QStringLiteral("13800000003"), QStringLiteral("C"),
              QLocale(name.section(QLatin1Char('.'), 0, 0)).toString(evening, QLocale::ShortFormat));
    store.disconnect();
    startEngine(name);
    ASSERT_TRUE(store.connect(Global->ConnStr));
    ASSERT_TRUE(waitFor([&] { return waiting() == 0; }, 30))
        << logLines().join(QLatin1Char('\n')).toStdString();
    signal(SIGTERM);
    ASSERT_TRUE(engine.waitForFinished(10000));
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM SendSms WHERE Flag=1")), 3)
        << logLines().join(QLatin1Char('\n')).toStdString();
    QMap<QString, QString> sent;
    for (const QJsonValue& e : journal())
        sent.insert(e[QStringLiteral("phone")].toString(), e[QStringLiteral("sendTime")].toString());
    const QMap<QString, QString> expected{
        {QStringLiteral("13800000001"), QStringLiteral("2026-12-31 08:07:06")},
        {QStringLiteral("13800000002"), QStringLiteral("2027-01-02")},
        {QStringLiteral("13800000003"), QStringLiteral("2026-12-31 20:07:00")}};
    EXPECT_EQ(sent, expected);
}

INSTANTIATE_TEST_SUITE_P(Locales, EngineLocaleTest,
                         ::testing::Values("en_US.UTF-8", "de_DE.UTF-8", "zh_CN.UTF-8"),
                         [](const auto& info) { return std::string(info.param).substr(0, 5); });

} // namespace
