#include "EngineFixture.h"

#include <QJsonObject>
#include <QRandomGenerator>
#include <gtest/gtest.h>

#include <tuple>

namespace {

// The send path over every transport and on both kinds of store: a file of the embedded default and a
// database server.
class EngineBackendTest : public EngineFixture,
                          public ::testing::WithParamInterface<std::tuple<const char*, const char*>>
{
protected:
    QString method() const { return QString::fromLatin1(std::get<0>(GetParam())); }
    QString backend() const { return QString::fromLatin1(std::get<1>(GetParam())); }
    // Configures the engine; false when the test cannot go on (skipped or failed).
    bool setUpEngine(const QStringList& extra = {})
    {
        configure(method(), extra, backend());
        return !IsSkipped() && !HasFatalFailure();
    }
    QString dump() const { return logLines().join(QLatin1Char('\n')); }
};

TEST_P(EngineBackendTest, BatchesRowsAndRecordsEveryOutcome)
{
    if (!setUpEngine())
        return;
    const QVariant at = QDateTime(QDate(2026, 3, 5), QTime(8, 7, 6));
    // A A (invalid) A B A, then two scheduled rows that differ from the NULL ones.
    insertSms(QStringLiteral(" 13800000001 "), QStringLiteral("A"));
    insertSms(QStringLiteral("13800000002"), QStringLiteral("A"));
    insertSms(QStringLiteral("12345"), QStringLiteral("A"));
    insertSms(QStringLiteral("13800000003"), QStringLiteral("A"));
    insertSms(QStringLiteral("13800000004"), QStringLiteral("B, with 'quote' <tag> \\ backslash"));
    insertSms(QStringLiteral("13800000005"), QStringLiteral("A"));
    insertSms(QStringLiteral("13800000006"), QStringLiteral("A"), at);
    insertSms(QStringLiteral("13800000007"), QStringLiteral("A"), at);
    startWorker();
    ASSERT_TRUE(waitFor([&] { return waiting() == 0; })) << dump().toStdString();
    stopWorker();

    // Four submissions: 1,2,4 / 5 / 6 / 7,8; each phone once.
    const QJsonArray entries = journal();
    ASSERT_EQ(entries.size(), 7);
    QMap<qint64, QStringList> batches;
    for (const QJsonValue& e : entries)
        batches[e[QStringLiteral("batch")].toInteger()].append(e[QStringLiteral("phone")].toString());
    const QList<QStringList> expected{
        {QStringLiteral("13800000001"), QStringLiteral("13800000002"), QStringLiteral("13800000003")},
        {QStringLiteral("13800000004")},
        {QStringLiteral("13800000005")},
        {QStringLiteral("13800000006"), QStringLiteral("13800000007")}};
    EXPECT_EQ(batches.values(), expected);
    const QString first =
        rows(QStringLiteral("SELECT Status FROM SendSms WHERE ID=1")).first().text(QStringLiteral("Status"));
    EXPECT_TRUE(logHas(sendPrefix(method()) + QStringLiteral("成功:3 RET=") + first)) << dump().toStdString();

    const TStoreRecord invalid = rows(QStringLiteral("SELECT * FROM SendSms WHERE ID=3")).first();
    EXPECT_EQ(invalid.integer(QStringLiteral("Flag")), 2);
    EXPECT_EQ(invalid.text(QStringLiteral("Status")), QStringLiteral("无效号码"));
    EXPECT_TRUE(invalid.isNull(QStringLiteral("SendDate")));
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM SendSms WHERE Flag=1 AND SendDate IS NOT NULL")),
              7);
    // The content with quotes, brackets and a backslash reached the gateway as it was written.
    bool sawB = false;
    for (const QJsonValue& e : entries)
        sawB |=
            e[QStringLiteral("content")].toString() == QStringLiteral("B, with 'quote' <tag> \\ backslash");
    EXPECT_TRUE(sawB);
}

TEST_P(EngineBackendTest, RefusalsAreMarkedFailedWithTheAnswer)
{
    if (!setUpEngine())
        return;
    startWorker();
    // The account check passes first; then every call is refused.
    ASSERT_TRUE(waitFor([&] { return logLines().filter(QStringLiteral("线程启动")).size() == 1; }))
        << dump().toStdString();
    const QString refusal = QStringLiteral("Fail: <no> 'money' \\ ") + QString(300, QLatin1Char('x'));
    sandbox->setFault(QStringLiteral("refusal"), {{QStringLiteral("text"), refusal}});
    insertSms(QStringLiteral("13800000001"), QStringLiteral("A"));
    ASSERT_TRUE(waitFor([&] { return waiting() == 0; })) << dump().toStdString();
    stopWorker();
    const TStoreRecord row = rows(QStringLiteral("SELECT * FROM SendSms WHERE ID=1")).first();
    EXPECT_EQ(row.integer(QStringLiteral("Flag")), 2);
    // Cut to 200 characters, then cleaned.
    QString stored = refusal.left(200);
    stored.remove(QLatin1Char('\''))
        .replace(QLatin1Char('<'), QChar(0x300A))
        .replace(QLatin1Char('>'), QChar(0x300B));
    EXPECT_EQ(row.text(QStringLiteral("Status")), stored);
    EXPECT_TRUE(logHas(sendPrefix(method()) + QStringLiteral("失败:1 RET=") + refusal))
        << dump().toStdString();
}

TEST_P(EngineBackendTest, TenThousandRowsAreEachSentOnce)
{
    if (!setUpEngine({QStringLiteral("SLEEPX=0")}))
        return;
    // Runs of equal content of random length, a few invalid numbers among them.
    QRandomGenerator random(4711);
    constexpr int total = 10000;
    sql(QStringLiteral("BEGIN"));
    QString content = QStringLiteral("c0");
    for (int i = 0; i < total; ++i) {
        if (random.bounded(12) == 0)
            content = QStringLiteral("c") + QString::number(i);
        const QString phone =
            i % 997 == 0 ? QStringLiteral("99") : QStringLiteral("13%1").arg(i, 9, 10, QLatin1Char('0'));
        insertSms(phone, content);
    }
    sql(QStringLiteral("COMMIT"));
    startWorker();
    ASSERT_TRUE(waitFor([&] { return waiting() == 0; }, 600)) << dump().right(4000).toStdString();
    stopWorker();
    const qint64 invalid = scalar(QStringLiteral("SELECT COUNT(*) FROM SendSms WHERE Status='无效号码'"));
    EXPECT_EQ(invalid, 11);
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM SendSms WHERE Flag=1")), total - invalid);
    const QJsonArray entries = journal();
    QSet<QString> phones;
    for (const QJsonValue& e : entries)
        phones.insert(e[QStringLiteral("phone")].toString());
    EXPECT_EQ(entries.size(), total - invalid);
    EXPECT_EQ(phones.size(), entries.size()); // no phone submitted twice
}

TEST_P(EngineBackendTest, StopLeavesUnsubmittedRowsWaiting)
{
    if (!setUpEngine({QStringLiteral("SLEEPY=300")}))
        return;
    for (int i = 0; i < 40; ++i)
        insertSms(QStringLiteral("138000000%1").arg(i, 2, 10, QLatin1Char('0')),
                  QStringLiteral("c") + QString::number(i));
    startWorker();
    ASSERT_TRUE(waitFor([&] { return waiting() < 38; })) << dump().toStdString();
    stopWorker();
    // Every row the gateway accepted is marked, every other row still waits: nothing in between.
    const qint64 sent = journal().size();
    EXPECT_GT(sent, 0);
    EXPECT_LT(sent, 40);
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM SendSms WHERE Flag=1")), sent);
    EXPECT_EQ(waiting(), 40 - sent);
}

TEST_P(EngineBackendTest, ReconnectsWhenTheServerDropsTheConnection)
{
    if (backend() != QLatin1String("mariadb"))
        GTEST_SKIP() << "a file store has no connection to lose";
    if (!setUpEngine())
        return;
    insertSms(QStringLiteral("13800000001"), QStringLiteral("A"));
    startWorker();
    ASSERT_TRUE(waitFor([&] { return waiting() == 0; })) << dump().toStdString();
    // End every session of the engine on the server, as a server restart does.
    const QList<TStoreRecord> sessions = rows(QStringLiteral(
        "SELECT ID FROM information_schema.PROCESSLIST WHERE ID <> CONNECTION_ID() AND DB = DATABASE()"));
    ASSERT_FALSE(sessions.isEmpty());
    for (const TStoreRecord& s : sessions)
        store.exec(QStringLiteral("KILL ") + QString::number(s.integer(QStringLiteral("ID"))));
    insertSms(QStringLiteral("13800000002"), QStringLiteral("B"));
    ASSERT_TRUE(waitFor([&] { return waiting() == 0; })) << dump().toStdString();
    stopWorker();
    EXPECT_EQ(journal().size(), 2);
}

INSTANTIATE_TEST_SUITE_P(Stores, EngineBackendTest,
                         ::testing::Combine(::testing::Values("webservice", "soap", "socket"),
                                            ::testing::Values("sqlite", "mariadb")),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param)) + "_" + std::get<1>(info.param);
                         });

} // namespace
