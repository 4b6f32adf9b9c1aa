// Two engine processes, each in its own program folder with one account, on one store: one holds the
// store's lease and sends, the other waits, and takes over when the first stops, dies or loses the store.
// Every row reaches the gateway once, or is logged as an unknown outcome.
#include "DailyLog.h"
#include "EngineFixture.h"
#include "EngineSteps.h"
#include "TcpRelay.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QThread>
#include <gtest/gtest.h>

#include <csignal>

namespace {

struct TPairCase
{
    const char* backend;
    bool equalContents; // runs of equal content make batches of many rows
    int rows;
};

class EnginePairTest : public EngineFixture
{
protected:
    void TearDown() override
    {
        for (QProcess& e : engines) {
            if (e.state() != QProcess::NotRunning) {
                e.kill(); // only the processes this test started
                e.waitForFinished(5000);
            }
        }
        EngineFixture::TearDown();
    }

    QString folder(int i) const { return i == 0 ? appPath() : appPath() + QStringLiteral("standby/"); }

    // Both program folders against the sandbox and the store of `backend`; the second folder's store is
    // the first one's (`connStr1` replaces its connection string when given).
    void configurePair(const QString& backend, const QStringList& extra, const QString& connStr1 = {})
    {
        configure(QStringLiteral("webservice"),
                  QStringList{QStringLiteral("CanRev=0"), QStringLiteral("CanRevMMS=0"),
                              QStringLiteral("SLEEPX=0"), QStringLiteral("SendWindow=4"),
                              QStringLiteral("LeaseTime=300"), QStringLiteral("LeaseRenew=50")} +
                      extra,
                  backend);
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(QDir().mkpath(folder(1) + QStringLiteral("Log")));
        ASSERT_TRUE(QDir().mkpath(folder(1) + QStringLiteral("run")));
        QString connStr = Global->ConnStr;
        if (backend == QLatin1String("sqlite"))
            connStr = QStringLiteral("Provider=SQLite;Data Source=") + appPath() + QStringLiteral("store.db");
        if (!connStr1.isEmpty())
            connStr = connStr1;
        QStringList lines =
            QString::fromUtf8(readFile(QStringLiteral("Setting.ini"))).split(QLatin1Char('\n'));
        lines.removeIf([](const QString& l) { return l.startsWith(QLatin1String("ConnStr=")); });
        lines << QStringLiteral("ConnStr=") + connStr;
        QFile f(folder(1) + QStringLiteral("Setting.ini"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(lines.join(QLatin1Char('\n')).toUtf8());
    }

    void insertRows(int count, bool equalContents)
    {
        ASSERT_TRUE(store.transaction());
        for (int i = 0; i < count; ++i)
            insertSms(QStringLiteral("139%1").arg(i, 8, 10, QLatin1Char('0')),
                      equalContents ? QStringLiteral("same for all") : QStringLiteral("row %1").arg(i));
        ASSERT_TRUE(store.commit()) << store.lastError().text.toStdString();
    }

    void start(int i)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("ZUVO_HOME"), folder(i));
        env.insert(QStringLiteral("ZUVO_TIME_SCALE"), QStringLiteral("0.01"));
        engines[i].setProcessEnvironment(env);
        engines[i].setProcessChannelMode(QProcess::ForwardedErrorChannel);
        engines[i].start(QStringLiteral(ZUVO_ENGINE_EXE), {QStringLiteral("-run")});
        ASSERT_TRUE(engines[i].waitForStarted(5000));
    }
    void signal(int i, int sig) { ::kill(static_cast<pid_t>(engines[i].processId()), sig); }
    void stop(int i)
    {
        signal(i, SIGTERM);
        ASSERT_TRUE(engines[i].waitForFinished(30000));
    }

    QStringList log(int i) const
    {
        QFile f(LogFilePath(folder(i), QDate::currentDate()));
        if (!f.open(QIODevice::ReadOnly))
            return {};
        QStringList lines;
        for (const QByteArray& line : f.readAll().split('\n')) {
            const qsizetype blank = line.indexOf(' ');
            if (blank > 0)
                lines << QString::fromUtf8(line.mid(blank + 1));
        }
        return lines;
    }
    int count(int i, const QString& text) const { return static_cast<int>(log(i).filter(text).size()); }
    std::string dump() const
    {
        return ("engine 1:\n" + log(0).join(QLatin1Char('\n')) + "\nengine 2:\n" +
                log(1).join(QLatin1Char('\n')))
            .toStdString();
    }

    // The row IDs the logs of both engines name in lines that hold `text`.
    QSet<qint64> idsLogged(const QString& text) const
    {
        QSet<qint64> ids;
        static const QRegularExpression list(QStringLiteral("ID=([0-9,]+)"));
        for (int i = 0; i < 2; ++i) {
            for (const QString& line : log(i).filter(text)) {
                const QRegularExpressionMatch m = list.match(line);
                for (const QString& id : m.captured(1).split(QLatin1Char(','), Qt::SkipEmptyParts))
                    ids.insert(id.toLongLong());
            }
        }
        return ids;
    }

    // How often each phone reached the gateway.
    QMap<QString, int> arrivals()
    {
        QMap<QString, int> seen;
        for (const QJsonValue& e : journal())
            ++seen[e[QStringLiteral("phone")].toString()];
        return seen;
    }

    // Every row is settled: sent once, or sent more than once only when an unknown outcome was logged
    // for it (and never with UnknownOutcome=fail), or marked failed as an unknown outcome.
    void expectEveryRowOnce(bool failUnknown)
    {
        const QMap<QString, int> seen = arrivals();
        const QSet<qint64> resent = idsLogged(QStringLiteral("发送结果未知,重新发送:"));
        int twice = 0;
        for (const TStoreRecord& r : rows(QStringLiteral("SELECT ID, Phone, Flag, Status FROM SendSms"))) {
            const qint64 id = r.integer(QStringLiteral("ID"));
            const QString phone = r.text(QStringLiteral("Phone"));
            const int n = seen.value(phone);
            const qint64 flag = r.integer(QStringLiteral("Flag"));
            ASSERT_NE(flag, 0) << id;
            if (flag == 2) {
                EXPECT_EQ(r.text(QStringLiteral("Status")), TEngineSteps::UnknownStatus) << id;
                EXPECT_LE(n, 1) << id;
                continue;
            }
            EXPECT_GE(n, 1) << id;
            if (n > 1) {
                ++twice;
                EXPECT_FALSE(failUnknown) << id;
                EXPECT_TRUE(resent.contains(id)) << id << " reached the gateway " << n << " times unlogged";
            }
        }
        RecordProperty("rowsSentTwice", twice);
    }

    // Who holds the lease, as `zuvoctl status --json` of the folder of engine `i` tells it.
    QString leaseHolder(int i) const
    {
        QProcess ctl;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("ZUVO_HOME"), folder(i));
        ctl.setProcessEnvironment(env);
        ctl.start(QStringLiteral(ZUVO_ZUVOCTL), {QStringLiteral("status"), QStringLiteral("--json")});
        if (!ctl.waitForFinished(60000))
            return {};
        const QJsonObject json = QJsonDocument::fromJson(ctl.readAllStandardOutput()).object();
        return json.value(QStringLiteral("lease")).toObject().value(QStringLiteral("holder")).toString();
    }

    // `rows` distinct rows; the first engine holds the lease and has sent some of them when the second
    // one starts and waits.
    void startHolderAndStandby(int rows)
    {
        insertRows(rows, false);
        start(0);
        // The first one holds the lease once it sends.
        ASSERT_TRUE(waitFor([&] { return count(0, QStringLiteral("WS 发送成功")) > 0; }, 30)) << dump();
        start(1);
        ASSERT_TRUE(waitFor([&] { return count(1, QStringLiteral("另一个引擎正在运行:")) == 1; }, 30))
            << dump();
        ASSERT_TRUE(waitFor([&] { return waiting() < rows - 200; }, 120)) << dump();
    }

    QProcess engines[2];
};

class EnginePairLoadTest : public EnginePairTest, public ::testing::WithParamInterface<TPairCase>
{
};

// Started together: one sends every row, the other says once who does and waits. Stopped, the holder
// hands the lease back and the other sends what comes next, with no unknown outcome.
TEST_P(EnginePairLoadTest, TwoEnginesSendEveryRowOnceAndAStoppedHolderHandsOver)
{
    const TPairCase c = GetParam();
    configurePair(QLatin1String(c.backend), {});
    if (HasFatalFailure() || IsSkipped())
        return;
    insertRows(c.rows, c.equalContents);
    start(0);
    start(1);
    ASSERT_TRUE(waitFor([&] { return waiting() == 0; }, 600)) << dump();
    const int holder = count(0, QStringLiteral("另一个引擎正在运行:")) == 0 ? 0 : 1;
    const int standby = 1 - holder;
    EXPECT_EQ(count(standby, QStringLiteral("另一个引擎正在运行:")), 1) << dump();
    EXPECT_EQ(count(holder, QStringLiteral("另一个引擎正在运行:")), 0) << dump();
    EXPECT_EQ(count(standby, QStringLiteral("WS 发送成功")), 0) << dump();
    EXPECT_EQ(arrivals().size(), c.rows);
    expectEveryRowOnce(false);
    // Each folder's zuvoctl tells who sends.
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(leaseHolder(i), i == holder ? QStringLiteral("this") : QStringLiteral("other"));

    // A clean stop hands the lease over at once: the standby takes it from nobody.
    stop(holder);
    ASSERT_TRUE(waitFor(
        [&] { return count(standby, QStringLiteral("取得引擎租约,另一个引擎已交还:主机")) == 1; }, 60))
        << dump();
    insertSms(QStringLiteral("13700000001"), QStringLiteral("after the handover"));
    ASSERT_TRUE(waitFor([&] { return waiting() == 0; }, 60)) << dump();
    stop(standby);
    EXPECT_EQ(arrivals().value(QStringLiteral("13700000001")), 1);
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(count(i, QStringLiteral("发送结果未知")), 0) << dump();
}

INSTANTIATE_TEST_SUITE_P(
    Stores, EnginePairLoadTest,
    ::testing::Values(TPairCase{"sqlite", false, 20000}, TPairCase{"sqlite", true, 20000},
                      TPairCase{"mariadb", false, 20000}, TPairCase{"mariadb", true, 20000},
                      TPairCase{"postgres", false, 20000}, TPairCase{"postgres", true, 20000}),
    [](const auto& info) {
        return std::string(info.param.backend) + (info.param.equalContents ? "_equalRuns" : "_distinct");
    });

struct TKillCase
{
    const char* backend;
    const char* unknownOutcome;
};

class EnginePairKillTest : public EnginePairTest, public ::testing::WithParamInterface<TKillCase>
{
};

// The holder killed while calls are out: the standby takes over, deals with the calls the dead one left as
// unknown outcomes, and sends the rest. The killed engine, started again, writes what its journal holds
// and waits.
TEST_P(EnginePairKillTest, AKilledHolderIsTakenOverAndItsCallsAreUnknownOutcomes)
{
    const TKillCase c = GetParam();
    const bool failUnknown = QLatin1String(c.unknownOutcome) == QLatin1String("fail");
    configurePair(QLatin1String(c.backend),
                  {QStringLiteral("UnknownOutcome=") + QLatin1String(c.unknownOutcome)});
    if (HasFatalFailure() || IsSkipped())
        return;
    constexpr int rowCount = 3000;
    startHolderAndStandby(rowCount);
    if (HasFatalFailure())
        return;
    // Calls held at the gateway when the holder dies.
    sandbox->setFault(QStringLiteral("delay"), {{QStringLiteral("ms"), QStringLiteral("800")},
                                                {QStringLiteral("count"), QStringLiteral("8")}});
    QThread::msleep(300);
    signal(0, SIGKILL);
    ASSERT_TRUE(engines[0].waitForFinished(10000));
    ASSERT_TRUE(waitFor([&] { return count(1, QStringLiteral("取得引擎租约,此前持有者:主机")) == 1; }, 60))
        << dump();
    ASSERT_TRUE(waitFor([&] { return waiting() == 0; }, 300)) << dump();
    // The calls the dead holder left are named with their rows and the holder.
    EXPECT_GE(count(1, QStringLiteral("原因:接管时另一个引擎的调用未完成,主机")), 1) << dump();

    // Started again, the killed engine writes its journal to the rows and waits.
    start(0);
    ASSERT_TRUE(waitFor([&] { return count(0, QStringLiteral("另一个引擎正在运行:")) == 1; }, 60)) << dump();
    stop(0);
    stop(1);
    expectEveryRowOnce(failUnknown);
    EXPECT_EQ(arrivals().size(), rowCount);
    // A call the journal names whose rows the other engine dealt with is told, not claimed as marked.
    for (const QString& line : log(0).filter(QStringLiteral("发送结果未知,")))
        ADD_FAILURE() << "the restarted engine acted on rows the other one had taken over: "
                      << line.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Stores, EnginePairKillTest,
                         ::testing::Values(TKillCase{"sqlite", "resend"}, TKillCase{"sqlite", "fail"},
                                           TKillCase{"mariadb", "fail"}, TKillCase{"postgres", "resend"}),
                         [](const auto& info) {
                             return std::string(info.param.backend) + "_" + info.param.unknownOutcome;
                         });

class EnginePairStoreLossTest : public EnginePairTest, public ::testing::WithParamInterface<const char*>
{
};

// The holder loses the store (its connections cut) for longer than the lease: it stops before the lease
// ends, the other takes over, and no row reaches the gateway from both. Back on the store, the first one
// writes its journal, whose known outcomes replace the unknown ones, and waits.
TEST_P(EnginePairStoreLossTest, AHolderCutOffTheStoreStopsAndIsTakenOver)
{
    const QString backend = QLatin1String(GetParam());
    const QString variable = backend == QLatin1String("mariadb") ? QStringLiteral("ZUVO_TEST_MYSQL_CONNSTR")
                                                                 : QStringLiteral("ZUVO_TEST_PG_CONNSTR");
    const QString direct = qEnvironmentVariable(variable.toLatin1().constData());
    const QRegularExpression port(QStringLiteral("Port=(\\d+)"));
    const QRegularExpressionMatch m = port.match(direct);
    if (!m.hasMatch()) {
        if (qEnvironmentVariableIsSet("ZUVO_TEST_REQUIRE_SERVERS"))
            FAIL() << variable.toStdString() << " names no port";
        GTEST_SKIP() << "no test server";
    }
    TTcpRelay relay(m.captured(1).toInt());
    ASSERT_GT(relay.Port(), 0);
    QString relayed = direct;
    relayed.replace(port, QStringLiteral("Port=%1").arg(relay.Port()));
    // The first engine reaches the store through the relay, the second one (and the test) directly.
    configurePair(backend, {QStringLiteral("UnknownOutcome=fail"), QStringLiteral("ConnStr=") + relayed},
                  direct);
    if (HasFatalFailure() || IsSkipped())
        return;
    store.disconnect();
    ASSERT_TRUE(store.connect(direct)) << store.lastError().text.toStdString();
    constexpr int rowCount = 3000;
    startHolderAndStandby(rowCount);
    if (HasFatalFailure())
        return;
    relay.Cut();
    ASSERT_TRUE(waitFor([&] { return count(1, QStringLiteral("取得引擎租约,此前持有者:主机")) == 1; }, 60))
        << dump();
    ASSERT_TRUE(waitFor([&] { return waiting() == 0; }, 300)) << dump();
    // The first engine stopped on its own, before the other one took over.
    EXPECT_EQ(count(0, QStringLiteral("引擎租约已过期,停止发送和接收")), 1) << dump();
    relay.Restore();
    ASSERT_TRUE(waitFor([&] { return count(0, QStringLiteral("另一个引擎正在运行:")) == 1; }, 120)) << dump();
    // Back on the store, the first engine writes the outcomes its journal kept: the rows it sent show
    // their answers instead of the unknown outcome the other one wrote at the takeover. A row whose
    // claim reached the store while its call never went out stays an unknown outcome, as logged.
    const auto settled = [&] {
        const QMap<QString, int> seen = arrivals();
        for (const TStoreRecord& r : rows(QStringLiteral("SELECT ID, Phone, Flag FROM SendSms"))) {
            if (r.integer(QStringLiteral("Flag")) != (seen.value(r.text(QStringLiteral("Phone"))) ? 1 : 2))
                return false;
        }
        return true;
    };
    EXPECT_TRUE(waitFor(settled, 60)) << dump();
    stop(0);
    stop(1);
    expectEveryRowOnce(true);
    const QSet<qint64> unknown = idsLogged(QStringLiteral("发送结果未知,标记失败:"));
    for (const TStoreRecord& r : rows(QStringLiteral("SELECT ID FROM SendSms WHERE Flag=2")))
        EXPECT_TRUE(unknown.contains(r.integer(QStringLiteral("ID")))) << r.integer(QStringLiteral("ID"));
}

INSTANTIATE_TEST_SUITE_P(Servers, EnginePairStoreLossTest, ::testing::Values("mariadb", "postgres"));

} // namespace
