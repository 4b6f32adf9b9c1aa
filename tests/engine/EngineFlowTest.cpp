#include "EngineFixture.h"

#include <QJsonObject>
#include <gtest/gtest.h>

namespace {

// The loop is one for every transport; these run it over each transport against the sandbox.
class EngineFlowTest : public EngineFixture, public ::testing::WithParamInterface<const char*>
{
protected:
    QString method() const { return QString::fromLatin1(GetParam()); }
    // The start of the outcome line of a batch: "WS 发送", "SOAP 发送", "发送".
    QString sendPrefix() const
    {
        if (method() == QLatin1String("soap"))
            return QStringLiteral("SOAP 发送");
        if (method() == QLatin1String("socket"))
            return QStringLiteral("发送");
        return QStringLiteral("WS 发送");
    }
    qint64 waiting() { return scalar(QStringLiteral("SELECT COUNT(*) FROM SendSms WHERE Flag=0")); }
};

TEST_P(EngineFlowTest, BatchesRowsAndRecordsEveryOutcome)
{
    configure(method());
    const QVariant at = QDateTime(QDate(2026, 3, 5), QTime(8, 7, 6));
    // A A (invalid) A B A, then two scheduled rows that differ from the NULL ones.
    insertSms(QStringLiteral(" 13800000001 "), QStringLiteral("A"));
    insertSms(QStringLiteral("13800000002"), QStringLiteral("A"));
    insertSms(QStringLiteral("12345"), QStringLiteral("A"));
    insertSms(QStringLiteral("13800000003"), QStringLiteral("A"));
    insertSms(QStringLiteral("13800000004"), QStringLiteral("B, with 'quote' <tag>"));
    insertSms(QStringLiteral("13800000005"), QStringLiteral("A"));
    insertSms(QStringLiteral("13800000006"), QStringLiteral("A"), at);
    insertSms(QStringLiteral("13800000007"), QStringLiteral("A"), at);
    startWorker();
    ASSERT_TRUE(waitFor([&] { return waiting() == 0; })) << logLines().join(QLatin1Char('\n')).toStdString();
    stopWorker();

    // Four submissions: 1,2,4 / 5 / 6 / 7,8; each phone once.
    const QJsonArray entries = journal();
    ASSERT_EQ(entries.size(), 7);
    QStringList phones;
    QSet<qint64> batches;
    for (const QJsonValue& e : entries) {
        phones.append(e[QStringLiteral("phone")].toString());
        batches.insert(e[QStringLiteral("batch")].toInteger());
    }
    EXPECT_EQ(phones.size(), QSet<QString>(phones.begin(), phones.end()).size());
    EXPECT_TRUE(phones.contains(QStringLiteral("13800000001"))); // blanks removed
    EXPECT_EQ(batches.size(), 4);
    EXPECT_TRUE(logHas(sendPrefix() + QStringLiteral("成功:3 RET=") +
                       rows(QStringLiteral("SELECT Status FROM SendSms WHERE ID=1"))
                           .first()
                           .text(QStringLiteral("Status"))));

    const QList<TStoreRecord> invalid = rows(QStringLiteral("SELECT * FROM SendSms WHERE ID=3"));
    EXPECT_EQ(invalid.first().integer(QStringLiteral("Flag")), 2);
    EXPECT_EQ(invalid.first().text(QStringLiteral("Status")), QStringLiteral("无效号码"));
    EXPECT_TRUE(invalid.first().isNull(QStringLiteral("SendDate")));
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM SendSms WHERE Flag=1 AND SendDate IS NOT NULL")),
              7);
}

TEST_P(EngineFlowTest, RefusalsAreMarkedFailedWithTheAnswer)
{
    configure(method());
    const QString refusal = QStringLiteral("Fail: <no> 'money' ") + QString(300, QLatin1Char('x'));
    startWorker();
    // The account check passes first; then every call is refused.
    ASSERT_TRUE(waitFor([&] { return logLines().filter(QStringLiteral("线程启动")).size() == 1; }));
    sandbox->setFault(QStringLiteral("refusal"), {{QStringLiteral("text"), refusal}});
    insertSms(QStringLiteral("13800000001"), QStringLiteral("A"));
    ASSERT_TRUE(waitFor([&] { return waiting() == 0; })) << logLines().join(QLatin1Char('\n')).toStdString();
    stopWorker();
    const TStoreRecord row = rows(QStringLiteral("SELECT * FROM SendSms WHERE ID=1")).first();
    EXPECT_EQ(row.integer(QStringLiteral("Flag")), 2);
    // Cut to 200 characters, then cleaned.
    EXPECT_EQ(row.text(QStringLiteral("Status")), refusal.left(200)
                                                      .remove(QLatin1Char('\''))
                                                      .replace(QLatin1Char('<'), QChar(0x300A))
                                                      .replace(QLatin1Char('>'), QChar(0x300B)));
}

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
    ASSERT_TRUE(waitFor([&] { return !logLines().filter(sendPrefix() + QStringLiteral("失败:")).isEmpty(); }))
        << logLines().join(QLatin1Char('\n')).toStdString();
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
    if (method() == QLatin1String("socket"))
        GTEST_SKIP() << "the binary channel acknowledges only what was stored";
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

INSTANTIATE_TEST_SUITE_P(Transports, EngineFlowTest, ::testing::Values("webservice", "soap"));

} // namespace
