#include "EngineFixture.h"

#include <QJsonObject>
#include <gtest/gtest.h>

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
    // A switch in the store that makes every status update fail while it is on.
    sql(QStringLiteral("CREATE TABLE Breaker (x INTEGER)"));
    sql(QStringLiteral(
        "CREATE TRIGGER BreakUpdates BEFORE UPDATE OF Flag ON SendSms "
        "WHEN (SELECT COUNT(*) FROM Breaker) > 0 BEGIN SELECT RAISE(ABORT, 'store broken'); END"));
    sql(QStringLiteral("INSERT INTO Breaker VALUES (1)"));
    insertSms(QStringLiteral("13800000001"), QStringLiteral("A"));
    insertSms(QStringLiteral("13800000002"), QStringLiteral("A"));
    startWorker();
    ASSERT_TRUE(waitFor([&] {
        return !logLines().filter(sendPrefix(method()) + QStringLiteral("失败:")).isEmpty();
    })) << logLines().join(QLatin1Char('\n')).toStdString();
    // Several passes go by with the store broken; the batch is not submitted again.
    ASSERT_TRUE(waitFor([&] { return logLines().filter(QStringLiteral("store broken")).size() >= 3; }));
    sql(QStringLiteral("DELETE FROM Breaker"));
    ASSERT_TRUE(waitFor([&] { return waiting() == 0; })) << logLines().join(QLatin1Char('\n')).toStdString();
    stopWorker();
    EXPECT_EQ(journal().size(), 2);
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM SendSms WHERE Flag=1")), 2);
}

TEST_P(EngineFlowTest, IncomingMessagesSurviveABrokenStore)
{
    // Over the binary channel nothing is spooled: what was not stored is not acknowledged, and the gateway
    // delivers it again.
    configure(method());
    sql(QStringLiteral("CREATE TABLE Breaker (x INTEGER)"));
    sql(QStringLiteral(
        "CREATE TRIGGER BreakInserts BEFORE INSERT ON GetSms "
        "WHEN (SELECT COUNT(*) FROM Breaker) > 0 BEGIN SELECT RAISE(ABORT, 'store broken'); END"));
    sql(QStringLiteral("INSERT INTO Breaker VALUES (1)"));
    for (int i = 1; i <= 3; ++i)
        sandbox->queueSms({{QStringLiteral("corp"), QString::fromLatin1(Corp)},
                           {QStringLiteral("phone"), QStringLiteral("1390000000") + QString::number(i)},
                           {QStringLiteral("content"), QStringLiteral("m") + QString::number(i)}});
    startWorker();
    ASSERT_TRUE(waitFor([&] { return logLines().filter(QStringLiteral("store broken")).size() >= 2; }))
        << logLines().join(QLatin1Char('\n')).toStdString();
    sql(QStringLiteral("DELETE FROM Breaker"));
    ASSERT_TRUE(waitFor([&] { return scalar(QStringLiteral("SELECT COUNT(*) FROM GetSms")) == 3; }))
        << logLines().join(QLatin1Char('\n')).toStdString();
    stopWorker();
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(DISTINCT Phone) FROM GetSms")), 3);
}

INSTANTIATE_TEST_SUITE_P(Transports, EngineFlowTest, ::testing::Values("webservice", "soap", "socket"));

} // namespace
