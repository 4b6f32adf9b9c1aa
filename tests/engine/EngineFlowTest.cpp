#include "AccountCipher.h"
#include "EngineFixture.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QSet>
#include <gtest/gtest.h>

#include <algorithm>

namespace {

// The loop is one for every transport; these run it over each transport against the sandbox.
class EngineFlowTest : public EngineFixture, public ::testing::WithParamInterface<const char*>
{
protected:
    QString method() const { return QString::fromLatin1(GetParam()); }
};

TEST_P(EngineFlowTest, IncomingMessagesAreStored)
{
    configure(method());
    sandbox->queueSms({{QStringLiteral("corp"), QString::fromLatin1(Corp)},
                       {QStringLiteral("phone"), QStringLiteral("13900000001")},
                       {QStringLiteral("content"), QStringLiteral("hello, world 1")},
                       {QStringLiteral("ext"), QStringLiteral("07")}});
    sandbox->queueMms({{QStringLiteral("corp"), QString::fromLatin1(Corp)},
                       {QStringLiteral("phone"), QStringLiteral("13900000002")},
                       {QStringLiteral("title"), QStringLiteral("Hi, there")},
                       {QStringLiteral("content"), QStringLiteral("AQIDBAU=")}});
    startWorker();
    ASSERT_TRUE(waitFor([&] {
        return scalar(QStringLiteral("SELECT COUNT(*) FROM GetSms")) == 1 &&
               scalar(QStringLiteral("SELECT COUNT(*) FROM GetMms")) == 1;
    })) << logLines().join(QLatin1Char('\n')).toStdString();
    stopWorker();
    const TStoreRecord sms = rows(QStringLiteral("SELECT * FROM GetSms")).first();
    EXPECT_EQ(sms.text(QStringLiteral("Phone")), QStringLiteral("13900000001"));
    EXPECT_EQ(sms.text(QStringLiteral("ExtCode")), QStringLiteral("07"));
    const TStoreRecord mms = rows(QStringLiteral("SELECT * FROM GetMms")).first();
    EXPECT_EQ(mms.text(QStringLiteral("sTitle")), QStringLiteral("Hi, there"));
    EXPECT_EQ(mms.bytes(QStringLiteral("bContent")), QByteArray("\x01\x02\x03\x04\x05"));
}

TEST_P(EngineFlowTest, AcceptedBatchIsNeverSentTwiceWhenItsUpdateFails)
{
    configure(method());
    // Every status update fails while the switch is on.
    breakStore(QStringLiteral("UPDATE OF Flag ON SendSms"));
    insertSms(QStringLiteral("13800000001"), QStringLiteral("A"));
    insertSms(QStringLiteral("13800000002"), QStringLiteral("A"));
    startWorker();
    // Several passes go by with the store broken: the batch is not submitted again, and nothing else is
    // submitted while the store refuses the outcomes.
    const QString held = QStringLiteral("发送结果写入失败,暂停发送:");
    ASSERT_TRUE(waitFor([&] { return !logLines().filter(held).isEmpty(); }))
        << logLines().join(QLatin1Char('\n')).toStdString();
    insertSms(QStringLiteral("13800000003"), QStringLiteral("B"));
    waitFor([] { return false; }, 1); // many passes
    EXPECT_EQ(journal().size(), 2);
    repairStore();
    ASSERT_TRUE(waitFor([&] { return waiting() == 0; })) << logLines().join(QLatin1Char('\n')).toStdString();
    stopWorker();
    EXPECT_EQ(journal().size(), 3);
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM SendSms WHERE Flag=1")), 3);
    // Told once when it began, once when it ended, not at every try.
    const QStringList lines = logLines();
    EXPECT_EQ(lines.filter(QStringLiteral("发送结果写入失败")).size(), 1)
        << lines.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(lines.filter(QStringLiteral("store broken")).size(), 1)
        << lines.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(lines.filter(QStringLiteral("发送结果写入恢复,继续发送")).size(), 1);
}

TEST_P(EngineFlowTest, NothingIsSubmittedWhileTheJournalCannotBeWritten)
{
    configure(method());
    // A journal that cannot be written: a folder stands where its file should be.
    const QString path = appPath() + QStringLiteral("run/outcomes.journal");
    ASSERT_TRUE(QDir().mkpath(path));
    insertSms(QStringLiteral("13800000001"), QStringLiteral("A"));
    insertSms(QStringLiteral("13800000002"), QStringLiteral("B"));
    startWorker();
    const QString held = QStringLiteral("发送结果无法暂存,暂停发送:");
    ASSERT_TRUE(waitFor([&] { return !logLines().filter(held).isEmpty(); }))
        << logLines().join(QLatin1Char('\n')).toStdString();
    waitFor([] { return false; }, 2); // further passes, well within a minute of the scaled clock
    EXPECT_TRUE(journal().isEmpty());
    EXPECT_EQ(waiting(), 2);

    ASSERT_TRUE(QDir(path).removeRecursively());
    ASSERT_TRUE(waitFor([&] { return waiting() == 0; })) << logLines().join(QLatin1Char('\n')).toStdString();
    stopWorker();
    EXPECT_EQ(journal().size(), 2); // each row once
    EXPECT_EQ(logLines().filter(QStringLiteral("发送结果可以暂存,继续发送")).size(), 1);
}

TEST_P(EngineFlowTest, IncomingMessagesSurviveABrokenStore)
{
    // Over the binary channel nothing is spooled: what was not stored is not acknowledged, and the gateway
    // delivers it again.
    configure(method());
    breakStore(QStringLiteral("INSERT ON GetSms"));
    for (int i = 1; i <= 3; ++i)
        sandbox->queueSms({{QStringLiteral("corp"), QString::fromLatin1(Corp)},
                           {QStringLiteral("phone"), QStringLiteral("1390000000") + QString::number(i)},
                           {QStringLiteral("content"), QStringLiteral("m") + QString::number(i)}});
    startWorker();
    ASSERT_TRUE(waitFor([&] { return logLines().filter(QStringLiteral("store broken")).size() >= 2; }))
        << logLines().join(QLatin1Char('\n')).toStdString();
    repairStore();
    ASSERT_TRUE(waitFor([&] { return scalar(QStringLiteral("SELECT COUNT(*) FROM GetSms")) == 3; }))
        << logLines().join(QLatin1Char('\n')).toStdString();
    stopWorker();
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(DISTINCT Phone) FROM GetSms")), 3);
}

TEST_P(EngineFlowTest, NothingIsFetchedWhileNeitherSpoolNorStoreCanTakeIt)
{
    // Over the binary channel the gateway keeps what was not acknowledged; the other two forget what they
    // hand out.
    if (method() == QLatin1String("socket"))
        GTEST_SKIP() << "the binary channel acknowledges each stored message";
    configure(method());
    breakStore(QStringLiteral("INSERT ON GetSms"));
    // The spool's disk is full: every write to it fails as on a full file system.
    ASSERT_TRUE(QDir().mkpath(appPath() + QStringLiteral("run")));
    ASSERT_TRUE(
        QFile::link(QStringLiteral("/dev/full"), appPath() + QStringLiteral("run/incoming-sms.spool.tmp")));
    for (int i = 1; i <= 3; ++i)
        sandbox->queueSms({{QStringLiteral("corp"), QString::fromLatin1(Corp)},
                           {QStringLiteral("phone"), QStringLiteral("1390000000") + QString::number(i)},
                           {QStringLiteral("content"), QStringLiteral("m") + QString::number(i)}});
    startWorker();
    const QString held = QStringLiteral("接收暂停:");
    ASSERT_TRUE(waitFor([&] { return !logLines().filter(held).isEmpty(); }))
        << logLines().join(QLatin1Char('\n')).toStdString();
    // Further receives are held without another line and without fetching.
    waitFor([] { return false; }, 2); // a few more receive passes
    EXPECT_EQ(logLines().filter(held).size(), 1) << logLines().join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM GetSms")), 0);

    // The store works again (the spool still does not): the messages go straight into it, none lost.
    repairStore();
    ASSERT_TRUE(waitFor([&] { return scalar(QStringLiteral("SELECT COUNT(*) FROM GetSms")) == 3; }))
        << logLines().join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(logLines().filter(QStringLiteral("接收恢复")).size(), 1);
    // Later receives meet the full spool again: one episode, one line; and one when it takes writes again.
    const auto queue = [&](int i) {
        sandbox->queueSms({{QStringLiteral("corp"), QString::fromLatin1(Corp)},
                           {QStringLiteral("phone"), QStringLiteral("139000000") + QString::number(i)},
                           {QStringLiteral("content"), QStringLiteral("m") + QString::number(i)}});
    };
    for (int i = 4; i <= 5; ++i) {
        queue(i);
        ASSERT_TRUE(waitFor([&] { return scalar(QStringLiteral("SELECT COUNT(*) FROM GetSms")) == i; }));
    }
    const QString full = QStringLiteral("接收消息无法暂存:");
    EXPECT_EQ(logLines().filter(full).size(), 1) << logLines().join(QLatin1Char('\n')).toStdString();
    ASSERT_TRUE(QFile::remove(appPath() + QStringLiteral("run/incoming-sms.spool.tmp")));
    queue(6);
    ASSERT_TRUE(waitFor([&] { return scalar(QStringLiteral("SELECT COUNT(*) FROM GetSms")) == 6; }));
    stopWorker();
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(DISTINCT Phone) FROM GetSms")), 6);
    EXPECT_EQ(logLines().filter(full).size(), 1) << logLines().join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(logLines().filter(QStringLiteral("接收消息可以暂存:")).size(), 1)
        << logLines().join(QLatin1Char('\n')).toStdString();
}

TEST_P(EngineFlowTest, WrongPasswordTakesEachTransportsAccountCheckPath)
{
    configure(method(), {QStringLiteral("CorpPWD=") +
                         EncryptHexText(QStringLiteral("wrong"), QStringLiteral("qetivazuno"))});
    startWorker();
    const QString dump = QStringLiteral("\n");
    if (method() == QLatin1String("soap")) {
        // Refused accounts are checked again every 60 seconds, without end.
        ASSERT_TRUE(waitFor([&] {
            return logLines().filter(QStringLiteral("SOAP 账户检查失败:")).size() >= 3;
        })) << logLines().join(dump).toStdString();
        EXPECT_TRUE(logLines().filter(QStringLiteral("线程启动")).isEmpty());
    } else {
        // The web service waits a minute, the binary channel two, and then the worker goes on.
        const QString refused = method() == QLatin1String("socket") ? QStringLiteral("账户不存在或密码错误")
                                                                    : QStringLiteral("WS 账户检查失败:-");
        const QString started =
            method() == QLatin1String("socket") ? QStringLiteral("线程启动") : QStringLiteral("WS线程启动");
        ASSERT_TRUE(waitFor([&] { return logHas(started); })) << logLines().join(dump).toStdString();
        const QStringList lines = logLines();
        ASSERT_FALSE(lines.filter(refused).isEmpty()) << lines.join(dump).toStdString();
        EXPECT_LT(lines.indexOf(lines.filter(refused).first()), lines.indexOf(started));
    }
    stopWorker();
}

TEST_P(EngineFlowTest, AnUnreachableGatewayAtTheAccountCheckIsLoggedWithItsReason)
{
    if (method() != QLatin1String("socket"))
        GTEST_SKIP() << "the binary channel's account check";
    configure(method());
    sandbox->stop();
    startWorker();
    ASSERT_TRUE(waitFor([&] {
        return !logLines().filter(QStringLiteral("连接失败，等待60s重试")).isEmpty();
    })) << logLines().join(QLatin1Char('\n')).toStdString();
    const QString line = logLines().filter(QStringLiteral("连接失败，等待60s重试")).first();
    // The line says why: here the refused connection to the sandbox's port.
    EXPECT_TRUE(line.contains(QStringLiteral("127.0.0.1")) || line.contains(QStringLiteral("onnect")))
        << line.toStdString();
    stopWorker();
}

TEST_P(EngineFlowTest, MmsRowsWithTheSameContentAndTitleShareABatch)
{
    configure(method());
    const QByteArray blob = QByteArray(3000, 'x') + QByteArray("\0\1\2", 3);
    insertMms(QStringLiteral("13800000001"), QStringLiteral("Catalogue"), blob);
    insertMms(QStringLiteral("13800000002"), QStringLiteral("Catalogue"), blob); // stored apart, same bytes
    insertMms(QStringLiteral("1380000"), QStringLiteral("Catalogue"), blob);     // invalid number
    insertMms(QStringLiteral("13800000003"), QStringLiteral("Catalogue, part 2"), blob);
    startWorker();
    ASSERT_TRUE(waitFor([&] {
        return scalar(QStringLiteral("SELECT COUNT(*) FROM SendMms WHERE Flag=0")) == 0;
    })) << logLines().join(QLatin1Char('\n')).toStdString();
    stopWorker();
    const QJsonArray entries = journal();
    ASSERT_EQ(entries.size(), 3);
    EXPECT_EQ(entries[0][QStringLiteral("batch")], entries[1][QStringLiteral("batch")]);
    EXPECT_NE(entries[1][QStringLiteral("batch")], entries[2][QStringLiteral("batch")]);
    EXPECT_EQ(entries[2][QStringLiteral("title")].toString(), QStringLiteral("Catalogue, part 2"));
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM SendMms WHERE Flag=1")), 3);
    EXPECT_EQ(
        rows(QStringLiteral("SELECT Status FROM SendMms WHERE ID=3")).first().text(QStringLiteral("Status")),
        QStringLiteral("无效号码"));
    EXPECT_EQ(logLines().filter(sendPrefix(method()) + QStringLiteral("彩信成功:")).size(), 2);
}

TEST_P(EngineFlowTest, IdleLoopKeepsItsHeartbeat)
{
    configure(method());
    startWorker();
    // About a millisecond a pass at this time scale: a heartbeat line comes every hundred passes.
    ASSERT_TRUE(waitFor([&] { return logLines().filter(QStringLiteral("线程正在运行")).size() >= 2; }))
        << logLines().join(QLatin1Char('\n')).toStdString();
    stopWorker();
    const QStringList lines = logLines();
    EXPECT_TRUE(lines.filter(QStringLiteral("接收=")).isEmpty())
        << lines.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(lines.filter(QStringLiteral("ErrNil")).isEmpty());
}

TEST_P(EngineFlowTest, AGatewayThatGoesAwayLeavesNoUnknownOutcome)
{
    configure(method(), {QStringLiteral("CanRev=0"), QStringLiteral("CanRevMMS=0")});
    insertSms(QStringLiteral("13800000001"), QStringLiteral("A"));
    startWorker();
    // Accepted over a connection that is kept alive for the next call.
    ASSERT_TRUE(waitFor([&] { return waiting() == 0; })) << logLines().join(QLatin1Char('\n')).toStdString();
    // The gateway goes away: its connections close and nobody listens any more. Nothing of the next
    // call reaches it, so its rows simply wait.
    const int port = sandbox->port();
    sandbox->stop();
    insertSms(QStringLiteral("13800000002"), QStringLiteral("B"));
    const QString failed = sendPrefix(method()) + QStringLiteral("失败:");
    ASSERT_TRUE(waitFor([&] { return !logLines().filter(failed).isEmpty(); }))
        << logLines().join(QLatin1Char('\n')).toStdString();
    waitFor([] { return false; }, 1); // more sections meet it
    EXPECT_EQ(waiting(), 1);
    // It comes back on its address (with a fresh journal): the row is sent once.
    sandbox = std::make_unique<TSandboxProcess>(QStringList{QStringLiteral("--port"), QString::number(port)});
    sandbox->addAccount(QString::fromLatin1(Corp), QString::fromLatin1(Password));
    ASSERT_TRUE(waitFor([&] { return waiting() == 0; })) << logLines().join(QLatin1Char('\n')).toStdString();
    stopWorker();
    EXPECT_TRUE(logLines().filter(QStringLiteral("发送结果未知")).isEmpty())
        << logLines().join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(logLines().filter(failed).size(), 1) << logLines().join(QLatin1Char('\n')).toStdString();
    ASSERT_EQ(journal().size(), 1);
    EXPECT_EQ(journal()[0][QStringLiteral("phone")].toString(), QStringLiteral("13800000002"));
}

INSTANTIATE_TEST_SUITE_P(Transports, EngineFlowTest, ::testing::Values("webservice", "soap", "socket"));

// A call whose request went out without an answer that says what became of it: an answer that times
// out (the gateway took the batch, the engine cannot know it) or one that cannot be read (here the
// sandbox did not take it, which the engine cannot know either). The settings decide: submitted again
// (it may arrive twice), at most UnknownResends times, or marked failed (it arrives at most once).
struct UnknownOutcomeCase
{
    const char* name;
    const char* setting;
    const char* fault; // "delay" answers after the engine gave up; "malformed" answers `text` or half
    const char* text;
    int count; // calls the fault spoils in a row
    int flag;
    const char* status;
    int arrivals;
    const char* line;
};

const UnknownOutcomeCase unknownOutcomeCases[] = {
    {"TimeoutResent", "resend", "delay", "", 1, 1, nullptr, 2, "发送结果未知,重新发送:ID=1 原因:"},
    {"TimeoutFailed", "fail", "delay", "", 1, 2, "发送结果未知", 1, "发送结果未知,标记失败:ID=1 原因:"},
    // Each resend may be one more copy: after one the row fails, the third call is never made.
    {"ThreeTimeoutsResentOnce", "resend", "delay", "", 3, 2, "发送结果未知", 2, " 已重新发送1次"},
    {"HalfAnswerResent", "resend", "malformed", "", 1, 1, nullptr, 1, "发送结果未知,重新发送:ID=1 原因:"},
    {"GarbageFailed", "fail", "malformed", "garbage", 1, 2, "发送结果未知", 0,
     "发送结果未知,标记失败:ID=1 原因:"},
};

class UnknownOutcomeTest : public EngineFixture,
                           public ::testing::WithParamInterface<std::tuple<const char*, UnknownOutcomeCase>>
{
};

TEST_P(UnknownOutcomeTest, AnAnswerThatSaysNothingFollowsTheSettings)
{
    const auto& [method, c] = GetParam();
    configure(QString::fromLatin1(method),
              {QStringLiteral("HttpTimeout=1"), QStringLiteral("CanRev=0"), QStringLiteral("CanRevMMS=0"),
               QStringLiteral("UnknownOutcome=") + QLatin1String(c.setting)});
    if (HasFatalFailure())
        return;
    startWorker();
    ASSERT_TRUE(waitFor([&] { return !logLines().filter(QStringLiteral("线程启动")).isEmpty(); }));
    // A delayed call waits 2.5 s before the gateway takes the batch; the engine gives up after 1 s.
    sandbox->setFault(QString::fromLatin1(c.fault), {{QStringLiteral("ms"), QStringLiteral("2500")},
                                                     {QStringLiteral("text"), QString::fromLatin1(c.text)},
                                                     {QStringLiteral("count"), QString::number(c.count)}});
    insertSms(QStringLiteral("13800000001"), QStringLiteral("slow"));
    ASSERT_TRUE(waitFor([&] { return waiting() == 0 && journal().size() == c.arrivals; }))
        << logLines().join(QLatin1Char('\n')).toStdString();
    waitFor([] { return false; }, 1); // a late arrival would be there by now
    stopWorker();
    EXPECT_EQ(journal().size(), c.arrivals);
    const TStoreRecord row = rows(QStringLiteral("SELECT Flag, Status FROM SendSms")).first();
    EXPECT_EQ(row.integer(QStringLiteral("Flag")), c.flag);
    if (c.status) {
        EXPECT_EQ(row.text(QStringLiteral("Status")), QString::fromUtf8(c.status));
    }
    EXPECT_EQ(logLines().filter(QString::fromUtf8(c.line)).size(), 1)
        << logLines().join(QLatin1Char('\n')).toStdString();
}

INSTANTIATE_TEST_SUITE_P(Transports, UnknownOutcomeTest,
                         ::testing::Combine(::testing::Values("webservice", "soap", "socket"),
                                            ::testing::ValuesIn(unknownOutcomeCases)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param)) + "_" + std::get<1>(info.param).name;
                         });

// Several calls in flight side by side (SendWindow), against a gateway that holds every call a while.
class SendWindowTest : public EngineFixture, public ::testing::WithParamInterface<const char*>
{
protected:
    QString method() const { return QString::fromLatin1(GetParam()); }
    void holdEveryCall(int ms)
    {
        sandbox->setFault(QStringLiteral("delay"), {{QStringLiteral("ms"), QString::number(ms)},
                                                    {QStringLiteral("count"), QStringLiteral("0")}});
    }
};

TEST_P(SendWindowTest, CallsInFlightStayWithinTheWindowAndOnePhonesMessagesInOrder)
{
    configure(method(), {QStringLiteral("SendWindow=4"), QStringLiteral("FaultTries=1"),
                         QStringLiteral("CanRev=0"), QStringLiteral("CanRevMMS=0")});
    if (HasFatalFailure())
        return;
    sandbox->admin(QStringLiteral("/admin/poison"), {{QStringLiteral("text"), QStringLiteral("POISON")}});
    // Distinct contents, one call each; every third row to one phone, whose messages must keep their order;
    // one row the gateway faults on.
    const QString same = QStringLiteral("13900000000");
    QStringList phones;
    for (int i = 1; i <= 15; ++i) {
        const QString phone =
            i % 3 == 0 ? same : QStringLiteral("138000000") + QString::number(i).rightJustified(2, u'0');
        insertSms(phone, (i == 7 ? QStringLiteral("POISON ") : QStringLiteral("c")) + QString::number(i));
        phones << phone;
    }
    holdEveryCall(300);
    sandbox->resetStats();
    startWorker();
    ASSERT_TRUE(waitFor([&] { return waiting() == 0; })) << logLines().join(QLatin1Char('\n')).toStdString();
    stopWorker();
    const int most = sandbox->stats()[QStringLiteral("mostCallsInFlight")].toInt();
    EXPECT_LE(most, 4);
    EXPECT_GE(most, 2); // side by side indeed
    // Every row once; the faulted one alone failed.
    const QJsonArray entries = journal();
    EXPECT_EQ(entries.size(), 14);
    QMap<QString, int> copies;
    QList<qint64> sameBatches;
    QStringList sameContents;
    for (const QJsonValue& e : entries) {
        ++copies[e[QStringLiteral("content")].toString()];
        if (e[QStringLiteral("phone")].toString() == same) {
            sameBatches << e[QStringLiteral("batch")].toInteger();
            sameContents << e[QStringLiteral("content")].toString();
        }
    }
    for (auto it = copies.cbegin(); it != copies.cend(); ++it)
        EXPECT_EQ(it.value(), 1) << it.key().toStdString();
    EXPECT_EQ(scalar(QStringLiteral("SELECT Flag FROM SendSms WHERE ID=7")), 2);
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM SendSms WHERE Flag=1")), 14);
    // The gateway numbered one phone's messages in the order of their rows.
    QList<std::pair<qint64, QString>> order;
    for (qsizetype i = 0; i < sameBatches.size(); ++i)
        order.append({sameBatches[i], sameContents[i]});
    std::sort(order.begin(), order.end());
    QStringList arrived;
    for (const auto& o : order)
        arrived << o.second;
    EXPECT_EQ(arrived, (QStringList{QStringLiteral("c3"), QStringLiteral("c6"), QStringLiteral("c9"),
                                    QStringLiteral("c12"), QStringLiteral("c15")}));
}

TEST_P(SendWindowTest, AStopWaitsForTheCallsInFlightAndKeepsTheirOutcomes)
{
    configure(method(),
              {QStringLiteral("SendWindow=4"), QStringLiteral("CanRev=0"), QStringLiteral("CanRevMMS=0")});
    if (HasFatalFailure())
        return;
    for (int i = 1; i <= 12; ++i)
        insertSms(QStringLiteral("138000000") + QString::number(i).rightJustified(2, u'0'),
                  QStringLiteral("c") + QString::number(i));
    holdEveryCall(800);
    startWorker();
    ASSERT_TRUE(waitFor([&] { return sandbox->stats()[QStringLiteral("callsInFlight")].toInt() >= 2; }))
        << logLines().join(QLatin1Char('\n')).toStdString();
    stopWorker(); // returns once the calls in flight have ended
    // What the gateway took is marked on its rows; the rest waits; nothing is unknown.
    QSet<QString> taken;
    for (const QJsonValue& e : journal())
        taken.insert(e[QStringLiteral("phone")].toString());
    EXPECT_FALSE(taken.isEmpty());
    for (const TStoreRecord& r : rows(QStringLiteral("SELECT Phone, Flag FROM SendSms")))
        EXPECT_EQ(r.integer(QStringLiteral("Flag")), taken.contains(r.text(QStringLiteral("Phone"))) ? 1 : 0)
            << r.text(QStringLiteral("Phone")).toStdString();
    EXPECT_TRUE(logLines().filter(QStringLiteral("发送结果未知")).isEmpty())
        << logLines().join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(journal().size(), taken.size());
}

INSTANTIATE_TEST_SUITE_P(Transports, SendWindowTest, ::testing::Values("webservice", "soap", "socket"));

// The gateway forgets the messages it answers a receive with: a receive waits longer than a submission
// (HttpReceiveTimeout), and an answer given up on is told as a possible loss. The binary channel
// acknowledges every stored message, so nothing is lost there.
struct SlowReceiveCase
{
    const char* name;
    const char* setting; // besides HttpTimeout=1
    bool waited;         // the receive waited for the answer
};

const SlowReceiveCase slowReceiveCases[] = {
    {"DefaultWaitsForIt", "HttpReceiveTimeout=600", true},
    {"GivenUp", "HttpReceiveTimeout=1", false},
};

class SlowReceiveTest : public EngineFixture,
                        public ::testing::WithParamInterface<std::tuple<const char*, SlowReceiveCase>>
{
};

TEST_P(SlowReceiveTest, AReceiveGivenUpOnIsToldAsAPossibleLoss)
{
    const auto& [method, c] = GetParam();
    configure(QString::fromLatin1(method),
              {QStringLiteral("HttpTimeout=1"), QString::fromLatin1(c.setting), QStringLiteral("CanSend=0"),
               QStringLiteral("CanSendMMS=0"), QStringLiteral("CanRevMMS=0")});
    if (HasFatalFailure())
        return;
    startWorker();
    ASSERT_TRUE(waitFor([&] { return !logLines().filter(QStringLiteral("线程启动")).isEmpty(); }));
    // The next receive answers after 2.5 s, longer than a submission may take.
    const QString op =
        QLatin1String(method) == QLatin1String("soap") ? QStringLiteral("GetSMS") : QStringLiteral("Get");
    sandbox->setFault(QStringLiteral("delay"), {{QStringLiteral("op"), op},
                                                {QStringLiteral("ms"), QStringLiteral("2500")},
                                                {QStringLiteral("count"), QStringLiteral("1")}});
    sandbox->queueSms({{QStringLiteral("corp"), QString::fromLatin1(Corp)},
                       {QStringLiteral("phone"), QStringLiteral("13900000001")},
                       {QStringLiteral("content"), QStringLiteral("slow")}});
    const QString lost = QStringLiteral("接收结果未知,可能丢失:");
    ASSERT_TRUE(waitFor([&] {
        return scalar(QStringLiteral("SELECT COUNT(*) FROM GetSms")) == 1 ||
               !logLines().filter(lost).isEmpty();
    })) << logLines().join(QLatin1Char('\n')).toStdString();
    waitFor([] { return false; }, 3); // the delayed answer has come and gone
    stopWorker();
    // Given up on, the message may be gone with the answer, or a later receive may have got it first.
    if (c.waited) {
        EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM GetSms")), 1);
    }
    EXPECT_EQ(logLines().filter(lost).size(), c.waited ? 0 : 1)
        << logLines().join(QLatin1Char('\n')).toStdString();
}

INSTANTIATE_TEST_SUITE_P(Transports, SlowReceiveTest,
                         ::testing::Combine(::testing::Values("webservice", "soap"),
                                            ::testing::ValuesIn(slowReceiveCases)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param)) + "_" + std::get<1>(info.param).name;
                         });

// What a process killed at each point of a call leaves in the journal and the store, as the next start
// finds it: the batch of row 1 was accepted by the gateway ("777"); row 2 has never been submitted.
struct JournalStateCase
{
    const char* name;
    QByteArray journal; // "#" stands for the record's check
    int storedFlag;     // row 1 in the store before the start
    int flag;           // row 1 after it
    const char* status;
    const char* line;
};

QByteArray withChecks(const QByteArray& text)
{
    QByteArray out;
    for (const QByteArray& line : text.split('\n')) {
        if (line.endsWith(" #"))
            out += line.chopped(1) + QByteArray::number(qChecksum(line.chopped(2)), 16) + '\n';
        else if (!line.isEmpty())
            out += line + '\n';
    }
    if (!text.endsWith('\n'))
        out.chop(1);
    return out;
}

const JournalStateCase journalStateCases[] = {
    // Killed after the outcome's write, before or after its flush, before the status update.
    {"OutcomeNotApplied", "I 1 1 1 #\nP 1 1 1 1 Nzc3 #\n", 0, 1, "777", "补记发送结果:1 RET=777"},
    // Killed after the status update, before the done record.
    {"AppliedNotDone", "I 1 1 1 #\nP 1 1 1 1 Nzc3 #\n", 1, 1, "777", "补记发送结果:1 RET=777"},
    // Killed during the call, or while the outcome was being written: its record is torn.
    {"TornOutcome", "I 1 1 1 #\nP 1 1 1 1 Nz", 0, 2, "发送结果未知", "发送结果记录不完整:P 1 1 1 1 Nz"},
};

class JournalStateTest : public EngineFixture, public ::testing::WithParamInterface<JournalStateCase>
{
};

TEST_P(JournalStateTest, TheNextStartMarksEveryAcceptedRowOnceAndSendsNothingTwice)
{
    const JournalStateCase& c = GetParam();
    configure(QStringLiteral("webservice"), {QStringLiteral("UnknownOutcome=fail")});
    if (HasFatalFailure())
        return;
    insertSms(QStringLiteral("13800000001"), QStringLiteral("accepted before"));
    insertSms(QStringLiteral("13800000002"), QStringLiteral("never sent"));
    if (c.storedFlag)
        sql(QStringLiteral("UPDATE SendSms SET Flag=?, Status='777' WHERE ID=1"), {c.storedFlag});
    ASSERT_TRUE(QDir(appPath()).mkpath(QStringLiteral("run")));
    writeFile(QStringLiteral("run/outcomes.journal"), withChecks(c.journal));
    startWorker();
    ASSERT_TRUE(waitFor([&] { return waiting() == 0; })) << logLines().join(QLatin1Char('\n')).toStdString();
    stopWorker();
    const TStoreRecord row = rows(QStringLiteral("SELECT Flag, Status FROM SendSms WHERE ID=1")).first();
    EXPECT_EQ(row.integer(QStringLiteral("Flag")), c.flag);
    EXPECT_EQ(row.text(QStringLiteral("Status")), QString::fromUtf8(c.status));
    EXPECT_EQ(scalar(QStringLiteral("SELECT Flag FROM SendSms WHERE ID=2")), 1);
    // The gateway saw row 2 only: row 1 was never submitted again.
    ASSERT_EQ(journal().size(), 1);
    EXPECT_EQ(journal()[0][QStringLiteral("phone")].toString(), QStringLiteral("13800000002"));
    EXPECT_EQ(logLines().filter(QString::fromUtf8(c.line)).size(), 1)
        << logLines().join(QLatin1Char('\n')).toStdString();

    // What the start found was dealt with: the next start has nothing to tell of it.
    startWorker();
    ASSERT_TRUE(waitFor([&] { return logLines().filter(QStringLiteral("线程启动")).size() == 2; }));
    stopWorker();
    EXPECT_EQ(logLines().filter(QString::fromUtf8(c.line)).size(), 1)
        << logLines().join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(journal().size(), 1);
}

INSTANTIATE_TEST_SUITE_P(States, JournalStateTest, ::testing::ValuesIn(journalStateCases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
