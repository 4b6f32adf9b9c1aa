#include "EngineFixture.h"

#include <QElapsedTimer>
#include <QJsonObject>
#include <QLocale>
#include <QRandomGenerator>
#include <QThread>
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
    qint64 flagOf(const QString& phone)
    {
        return scalar(QStringLiteral("SELECT Flag FROM SendSms WHERE Phone='%1'").arg(phone));
    }
    // The scheduled time as the sandbox journals it: the web service's 14 digits, the others' fixed form.
    QString journaled(const QDateTime& at) const
    {
        return at.toString(method() == QLatin1String("webservice") ? QStringLiteral("yyyyMMddHHmmss")
                                                                   : QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    }
    // The journal's field `name` by phone.
    QMap<QString, QString> journalBy(const QString& name)
    {
        QMap<QString, QString> out;
        for (const QJsonValue& e : journal())
            out.insert(e[QStringLiteral("phone")].toString(), e[name].toString());
        return out;
    }
    void waitForStart()
    {
        ASSERT_TRUE(waitFor([&] { return logLines().filter(QStringLiteral("线程启动")).size() == 1; }))
            << dump().toStdString();
    }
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
    ASSERT_TRUE(waitFor([&] { return journal().size() >= 2; })) << dump().toStdString();
    stopWorker();
    // Every row the gateway accepted is marked by the time the worker has ended, every other row still
    // waits: nothing in between.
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

TEST_P(EngineBackendTest, UncarriableCharactersAreRemovedAlikeOnEveryTransport)
{
    if (!setUpEngine())
        return;
    // NUL and other controls go; tab, line feed and the rest stay. The store layer never binds a NUL, so
    // the rows get theirs from SQL, as another application may write them.
    insertSms(QStringLiteral("13800000001"), QStringLiteral("A~B\x01 C\tD\r\nEF 验证"), {},
              QStringLiteral("0") + QChar(0x1B) + QStringLiteral("7"));
    insertSms(QStringLiteral("13800000002"), QStringLiteral("after"));
    insertMms(QStringLiteral("13800000003"), QStringLiteral("Ti~tle"), QByteArray("\0\1\2", 3));
    const QString nul = backend() == QLatin1String("sqlite") ? QStringLiteral("char(0)")
                                                             : QStringLiteral("CHAR(0 USING utf8mb4)");
    sql(QStringLiteral("UPDATE SendSms SET sContent=REPLACE(sContent, '~', %1)").arg(nul));
    sql(QStringLiteral("UPDATE SendMms SET sTitle=REPLACE(sTitle, '~', %1)").arg(nul));
    ASSERT_EQ(rows(QStringLiteral("SELECT sContent FROM SendSms WHERE ID=1"))
                  .first()
                  .text(QStringLiteral("sContent")),
              QStringLiteral("A") + QChar(0) + QStringLiteral("B\x01 C\tD\r\nEF 验证"));
    startWorker();
    ASSERT_TRUE(waitFor([&] {
        return waiting() == 0 && scalar(QStringLiteral("SELECT COUNT(*) FROM SendMms WHERE Flag=0")) == 0;
    })) << dump().toStdString();
    stopWorker();
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM SendSms WHERE Flag=1")), 2) << dump().toStdString();
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM SendMms WHERE Flag=1")), 1) << dump().toStdString();
    EXPECT_EQ(journal().size(), 3);
    EXPECT_EQ(journalBy(QStringLiteral("content")).value(QStringLiteral("13800000001")),
              QStringLiteral("AB C\tD\r\nEF 验证"));
    EXPECT_EQ(journalBy(QStringLiteral("extCode")).value(QStringLiteral("13800000001")),
              QStringLiteral("07"));
    EXPECT_EQ(journalBy(QStringLiteral("title")).value(QStringLiteral("13800000003")),
              QStringLiteral("Title"));
    EXPECT_EQ(logLines().filter(QStringLiteral("去除无法发送的字符")).size(), 2);
}

TEST_P(EngineBackendTest, FaultedBatchRunsOutOfTriesOnlyWhileOthersAreAccepted)
{
    if (!setUpEngine())
        return;
    // The gateway faults on this content whatever the transport; FaultTries keeps its default, 3.
    sandbox->admin(QStringLiteral("/admin/poison"), {{QStringLiteral("text"), QStringLiteral("POISON")}});
    const QString poison = QStringLiteral("13800000001");
    insertSms(poison, QStringLiteral("POISON 1"));
    startWorker();
    const auto faults = [&] { return logLines().filter(QStringLiteral("cannot take the message")).size(); };
    const QString gaveUp = QStringLiteral("故障3次,不再重试");
    // Alone in the queue nothing tells the batch from an outage: it faults pass after pass and waits,
    // one episode in the log.
    ASSERT_TRUE(waitFor([&] { return faults() >= 1; })) << dump().toStdString();
    waitFor([] { return false; }, 1); // many passes
    EXPECT_EQ(flagOf(poison), 0);
    EXPECT_EQ(faults(), 1) << dump().toStdString();
    // Each batch the gateway accepts in between lets the next fault count; that fault begins a new
    // episode, with its line.
    int good = 0;
    while (good < 6 && logLines().filter(gaveUp).isEmpty()) {
        const qsizetype seen = faults();
        const QString phone = QStringLiteral("1390000000") + QString::number(++good);
        insertSms(phone, QStringLiteral("good ") + QString::number(good));
        ASSERT_TRUE(waitFor([&] { return flagOf(phone) == 1; })) << dump().toStdString();
        ASSERT_TRUE(waitFor([&] { return !logLines().filter(gaveUp).isEmpty() || faults() >= seen + 1; }))
            << dump().toStdString();
    }
    stopWorker();
    EXPECT_EQ(good, 3); // one counted fault per acceptance
    const TStoreRecord row = rows(QStringLiteral("SELECT * FROM SendSms WHERE ID=1")).first();
    EXPECT_EQ(row.integer(QStringLiteral("Flag")), 2);
    EXPECT_TRUE(row.text(QStringLiteral("Status")).contains(QStringLiteral("cannot take the message")))
        << row.text(QStringLiteral("Status")).toStdString();
    EXPECT_EQ(waiting(), 0);
    EXPECT_EQ(journal().size(), good);
    EXPECT_EQ(logLines().filter(gaveUp).size(), 1);
}

TEST_P(EngineBackendTest, FaultedRowsFillingTheSelectionHoldNothingBack)
{
    if (!setUpEngine({QStringLiteral("QUERYCNT=3"), QStringLiteral("FaultTries=2")}))
        return;
    sandbox->admin(QStringLiteral("/admin/poison"), {{QStringLiteral("text"), QStringLiteral("POISON")}});
    // Three batches the gateway faults on fill every selection from the first waiting row.
    for (int i = 1; i <= 3; ++i)
        insertSms(QStringLiteral("1380000000") + QString::number(i),
                  QStringLiteral("POISON ") + QString::number(i));
    insertSms(QStringLiteral("13900000001"), QStringLiteral("good"));
    startWorker();
    ASSERT_TRUE(waitFor([&] { return flagOf(QStringLiteral("13900000001")) == 1; })) << dump().toStdString();
    // Their first faults counted after that acceptance; the next acceptance lets the second ones count.
    insertSms(QStringLiteral("13900000002"), QStringLiteral("good"));
    ASSERT_TRUE(waitFor([&] { return waiting() == 0; })) << dump().toStdString();
    stopWorker();
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM SendSms WHERE Flag=2")), 3);
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM SendSms WHERE Flag=1")), 2);
    EXPECT_EQ(journal().size(), 2);
}

TEST_P(EngineBackendTest, InvisibleMarksArriveAsTheRowHoldsThem)
{
    // Qt's MariaDB and PostgreSQL drivers decode texts as UTF-8 with a leading U+FEFF taken for a
    // byte-order mark; the file store and ODBC are read by the store layer itself.
    if (backend() != QLatin1String("sqlite"))
        GTEST_SKIP() << "the server drivers drop a leading U+FEFF while decoding";
    if (!setUpEngine())
        return;
    // "~" stands for U+FEFF, put in by SQL as another application writes it in UTF-8 (a UTF-16 bind
    // would have SQLite take it for a byte-order mark).
    const QString marks = QStringLiteral("~") + QChar(0x200B) + QChar(0x200F) + QChar(0x202E);
    const QStringList written = {marks + QStringLiteral("start"),
                                 QStringLiteral("mid") + marks + QStringLiteral("dle"),
                                 QStringLiteral("end") + marks + QStringLiteral("\U0001F600")};
    for (qsizetype i = 0; i < written.size(); ++i)
        insertSms(QStringLiteral("1380000000") + QString::number(i + 1), written[i]);
    sql(QStringLiteral("UPDATE SendSms SET sContent=REPLACE(sContent, '~', char(65279))"));
    startWorker();
    ASSERT_TRUE(waitFor([&] { return waiting() == 0; })) << dump().toStdString();
    stopWorker();
    const QMap<QString, QString> arrived = journalBy(QStringLiteral("content"));
    for (qsizetype i = 0; i < written.size(); ++i)
        EXPECT_EQ(arrived.value(QStringLiteral("1380000000") + QString::number(i + 1)),
                  QString(written[i]).replace(QLatin1Char('~'), QChar(0xFEFF)))
            << i;
}

TEST_P(EngineBackendTest, ALongRunOfFaultsNeitherUsesUpTriesNorFloodsTheLog)
{
    if (!setUpEngine({QStringLiteral("CanRev=0"), QStringLiteral("CanRevMMS=0")}))
        return;
    startWorker();
    waitForStart();
    // The gateway answers every submission with a fault, as one does while its own database is down:
    // hundreds of calls, more than ten minutes at this time scale.
    constexpr int faults = 400;
    QElapsedTimer run;
    run.start();
    sandbox->setFault(QStringLiteral("soapfault"),
                      {{QStringLiteral("text"), QStringLiteral("database offline")},
                       {QStringLiteral("count"), QString::number(faults)}});
    for (int i = 1; i <= 3; ++i)
        insertSms(QStringLiteral("1380000000") + QString::number(i),
                  QStringLiteral("c") + QString::number(i));
    // One row carries a character no transport can take: removed and logged once, not at every try.
    insertSms(QStringLiteral("13800000004"), QStringLiteral("bell\x07"));
    ASSERT_TRUE(waitFor([&] { return waiting() == 0; }, 300)) << dump().toStdString();
    const qint64 elapsed = run.elapsed();
    stopWorker();
    // Nobody's tries were used up: every row was accepted once the faults ended.
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM SendSms WHERE Flag=1")), 4);
    EXPECT_EQ(journal().size(), 4);
    // The episode: its first fault in full, a count at most every ten minutes (6 s here), its end.
    const QStringList lines = logLines();
    const QStringList failed = lines.filter(sendPrefix(method()) + QStringLiteral("失败:"));
    EXPECT_EQ(failed.filter(QStringLiteral("database offline")).size(), failed.size())
        << dump().toStdString();
    const qsizetype counts = failed.filter(QStringLiteral("失败:又")).size();
    EXPECT_EQ(failed.size() - counts, 1) << dump().toStdString();
    EXPECT_LE(counts, elapsed / 6000 + 1) << dump().toStdString();
    EXPECT_EQ(lines.filter(QStringLiteral("网关恢复接受发送,此前连续故障%1次").arg(faults)).size(), 1)
        << dump().toStdString();
    EXPECT_EQ(lines.filter(QStringLiteral("去除无法发送的字符:ID=4")).size(), 1) << dump().toStdString();
}

TEST_P(EngineBackendTest, UnreachableGatewayIsLoggedOncePerEpisode)
{
    // Each dropped answer is an unknown outcome: resent here as often as it takes.
    if (!setUpEngine({QStringLiteral("UnknownResends=1000")}))
        return;
    startWorker();
    waitForStart();
    // Every call loses its connection: sends and receives alike get no answer.
    sandbox->setFault(QStringLiteral("drop"));
    for (int i = 1; i <= 3; ++i)
        insertSms(QStringLiteral("1380000000") + QString::number(i),
                  QStringLiteral("c") + QString::number(i));
    // Many sections and receives fail meanwhile: a section waits 0.3 s at this time scale, a receive 0.1 s.
    QThread::msleep(3000);
    EXPECT_EQ(waiting(), 3);
    sandbox->setFault(QStringLiteral("none"));
    ASSERT_TRUE(waitFor([&] { return waiting() == 0; })) << dump().toStdString();
    stopWorker();
    QStringList lines = logLines();
    const QString recovered = QStringLiteral("网关恢复连接");
    ASSERT_EQ(lines.filter(recovered).size(), 1) << dump().toStdString();
    // From the start of the loop to the recovery: the one line of the episode, besides heartbeats.
    lines = lines.mid(lines.indexOf(lines.filter(QStringLiteral("线程启动")).first()) + 1);
    lines = lines.mid(0, lines.indexOf(lines.filter(recovered).first()));
    lines.removeIf([](const QString& l) { return l == QStringLiteral("线程正在运行"); });
    // An answer that broke off after the request went out may have been a batch taken: each such call
    // is logged with its IDs (resent, as the default setting asks), once per section at most.
    EXPECT_FALSE(lines.filter(QStringLiteral("发送结果未知,重新发送:ID=1 原因:")).isEmpty())
        << dump().toStdString();
    lines.removeIf([](const QString& l) { return l.contains(QStringLiteral("发送结果未知,重新发送:ID=")); });
    // So may a receive's broken answer have carried messages, where the gateway forgets what it hands out.
    const QStringList lost = lines.filter(QStringLiteral("接收结果未知,可能丢失:"));
    EXPECT_EQ(lost.isEmpty(), method() == QLatin1String("socket")) << dump().toStdString();
    lines.removeIf([](const QString& l) { return l.contains(QStringLiteral("接收结果未知,可能丢失:")); });
    EXPECT_EQ(lines.size(), 1) << dump().toStdString();
    EXPECT_EQ(journal().size(), 3);
}

TEST_P(EngineBackendTest, AGatewayLostWithinAPageSendsNoRowTwice)
{
    // Pages of four rows, one row per batch: the outcomes of a page are still to be written to their rows
    // when one call of the next page loses its connection, which ends the section.
    if (!setUpEngine({QStringLiteral("QUERYCNT=4"), QStringLiteral("SLEEPX=0"), QStringLiteral("CanRev=0")}))
        return;
    constexpr int total = 40;
    sql(QStringLiteral("BEGIN"));
    for (int i = 0; i < total; ++i)
        insertSms(QStringLiteral("13%1").arg(i, 9, 10, QLatin1Char('0')),
                  QStringLiteral("c") + QString::number(i));
    sql(QStringLiteral("COMMIT"));
    // The fourteenth submission: the second of the fourth page.
    const QMap<QString, QString> submission{{QStringLiteral("webservice"), QStringLiteral("BatchSend2")},
                                            {QStringLiteral("soap"), QStringLiteral("SendSms")},
                                            {QStringLiteral("socket"), QStringLiteral("PP_SMSSend")}};
    sandbox->setFault(QStringLiteral("drop"), {{QStringLiteral("op"), submission.value(method())},
                                               {QStringLiteral("count"), QStringLiteral("1")},
                                               {QStringLiteral("after"), QStringLiteral("13")}});
    startWorker();
    ASSERT_TRUE(waitFor([&] { return waiting() == 0; })) << dump().toStdString();
    stopWorker();
    const QJsonArray entries = journal();
    QSet<QString> phones;
    for (const QJsonValue& e : entries)
        phones.insert(e[QStringLiteral("phone")].toString());
    EXPECT_EQ(phones.size(), total);
    EXPECT_EQ(entries.size(), total) << dump().toStdString();
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM SendSms WHERE Flag=1")), total);
}

TEST_P(EngineBackendTest, ScheduledTextsAreReadOrTheRowFails)
{
    if (!setUpEngine())
        return;
    const bool textStore = backend() == QLatin1String("sqlite");
    // A server in its lenient mode keeps a text it cannot read as its zero date.
    if (!textStore)
        sql(QStringLiteral("SET SESSION sql_mode=''"));
    const QDateTime at(QDate(2026, 12, 31), QTime(8, 7, 6));
    const QDateTime minute(QDate(2026, 12, 31), QTime(20, 7));
    QMap<QString, QString> expected;
    insertSms(QStringLiteral("13800000001"), QStringLiteral("A"), QStringLiteral("2026/12/31 08:07:06"));
    expected.insert(QStringLiteral("13800000001"), journaled(at));
    if (textStore) {
        insertSms(QStringLiteral("13800000002"), QStringLiteral("B"), QStringLiteral("2026-12-31T20:07"));
        insertSms(QStringLiteral("13800000003"), QStringLiteral("C"),
                  QLocale::system().toString(minute, QLocale::ShortFormat));
        expected.insert(QStringLiteral("13800000002"), journaled(minute));
        expected.insert(QStringLiteral("13800000003"), journaled(minute));
    }
    insertSms(QStringLiteral("13800000004"), QStringLiteral("D"), QStringLiteral("next tuesday"));
    insertSms(QStringLiteral("13800000005"), QStringLiteral("E"));
    expected.insert(QStringLiteral("13800000005"), QString());
    startWorker();
    ASSERT_TRUE(waitFor([&] { return waiting() == 0; })) << dump().toStdString();
    // Passes go on after the row failed; its line is not written again.
    ASSERT_TRUE(waitFor([&] { return logLines().filter(QStringLiteral("线程正在运行")).size() >= 2; }));
    stopWorker();
    const TStoreRecord failed =
        rows(QStringLiteral("SELECT * FROM SendSms WHERE Phone='13800000004'")).first();
    EXPECT_EQ(failed.integer(QStringLiteral("Flag")), 2);
    EXPECT_EQ(failed.text(QStringLiteral("Status")),
              QStringLiteral("定时时间无法识别:") + (textStore ? QStringLiteral("next tuesday") : QString()));
    EXPECT_EQ(logLines().filter(QStringLiteral("定时时间无法识别")).size(), 1) << dump().toStdString();
    EXPECT_EQ(journalBy(QStringLiteral("sendTime")), expected);
}

INSTANTIATE_TEST_SUITE_P(Stores, EngineBackendTest,
                         ::testing::Combine(::testing::Values("webservice", "soap", "socket"),
                                            ::testing::Values("sqlite", "mariadb")),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param)) + "_" + std::get<1>(info.param);
                         });

} // namespace
