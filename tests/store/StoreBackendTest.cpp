// The store statements on every real backend: tables from the shipped scripts, batches, outcome
// updates, date-times, blobs, hostile texts, received rows, filters and the errors of bad input.
#include "RecordFilter.h"
#include "SqlDialect.h"
#include "StoreBackends.h"
#include "StoreConnection.h"
#include "TableScriptRunner.h"

#include "TempFolder.h"

#include <QDir>
#include <QFile>
#include <QThread>

#include <gtest/gtest.h>

namespace {

// A null QVariant that still carries the QDateTime type, so a DelayDate left unset is bound as a
// typed NULL rather than as an untyped invalid value.
const QVariant nullDateTime{QMetaType::fromType<QDateTime>()};

// Runs every test once per TBackend. Each test gets a fresh connection and tables built by the
// shipped scripts, and the helpers below read and write rows through that one connection.
class StoreBackendTest : public TempFolderTest, public ::testing::WithParamInterface<TBackend>
{
protected:
    // The order matters here: the temporary folder must exist before the connection string is
    // built from its path, and the dialect and tables need a live connection.
    void SetUp() override
    {
        TempFolderTest::SetUp();
        QString why;
        // An empty string means the backend cannot be used here, and `why` holds the reason.
        connStr = BackendConnStr(GetParam(), dir.path(), &why);
        if (connStr.isEmpty()) {
            // When servers are required, an unavailable backend counts as a failure instead of a
            // skip, so a missing server cannot pass unnoticed.
            if (ServersRequired())
                FAIL() << why.toStdString();
            GTEST_SKIP() << why.toStdString();
        }
        ASSERT_TRUE(store.connect(connStr, appPath())) << store.lastError().text.toStdString();
        // The dialect builds the backend-specific statements that the tests check, such as batch
        // selects, status updates and leases.
        dialect = TSqlDialect::FromDbType(QLatin1String(GetParam().dbType));
        const TTableScriptResult created =
            TTableScriptRunner(store).run(QLatin1String(GetParam().dbType), QStringLiteral(ZUVO_SQL_DIR));
        // The runner must report that it created the tables and ran exactly five statements from
        // the shipped script folder; any other count fails every test of that backend.
        ASSERT_EQ(created.outcome, TTableScriptResult::Outcome::Created) << created.message.toStdString();
        ASSERT_EQ(created.executed.size(), 5);
    }

    // Disconnects before the base class tears down the temporary folder the connection string was
    // built from.
    void TearDown() override
    {
        store.disconnect();
        TempFolderTest::TearDown();
    }

    // Runs a select with bound values. A failure is recorded as a non-fatal expectation naming the
    // SQL and the store's error, and the list is returned as select left it, which started empty.
    QList<TStoreRecord> rows(const QString& sql, const QVariantList& values = {})
    {
        QList<TStoreRecord> out;
        EXPECT_TRUE(store.select({sql, values}, out))
            << sql.toStdString() << ": " << store.lastError().text.toStdString();
        return out;
    }

    // Inserts a waiting SMS the way a business application does and returns its ID.
    qint64 addSms(const QString& phone, const QVariant& delay = nullDateTime, int flag = 0)
    {
        // The content mixes CJK and ASCII characters so that each backend's text encoding is
        // exercised by every inserted row.
        EXPECT_TRUE(
            store.exec({QStringLiteral("INSERT INTO SendSms (Phone,sContent,ExtCode,DelayDate,Flag) VALUES "
                                       "(?,?,?,?,?)"),
                        {phone, QStringLiteral("内容 text"), QStringLiteral("01"), delay, flag}}))
            << store.lastError().text.toStdString();
        // Reads the new ID back as the table's highest ID, which relies on IDs growing; the first
        // test checks that they do.
        return lastId(QStringLiteral("SendSms"));
    }

    // Inserts a waiting MMS with a fixed phone and title; `content` is bound as a blob.
    qint64 addMms(const QByteArray& content, int flag = 0)
    {
        EXPECT_TRUE(
            store.exec({QStringLiteral("INSERT INTO SendMms (Phone,sTitle,bContent,Flag) VALUES (?,?,?,?)"),
                        {QStringLiteral("13800138000"), QStringLiteral("标题"), content, flag}}))
            << store.lastError().text.toStdString();
        return lastId(QStringLiteral("SendMms"));
    }

    // Returns -1 only when the select yields no row at all.
    qint64 lastId(const QString& table)
    {
        const auto r = rows(QStringLiteral("select max(ID) as m from ") + table);
        return r.isEmpty() ? -1 : r[0].integer(QStringLiteral("m"));
    }

    // Returns a default-constructed record when no row has this ID, so callers then read empty or
    // null values rather than crash.
    TStoreRecord row(const QString& table, qint64 id)
    {
        const auto r = rows(QStringLiteral("select * from ") + table + QStringLiteral(" where ID=") +
                            QString::number(id));
        return r.isEmpty() ? TStoreRecord() : r[0];
    }

    // The length of a text as the database counts it, in UTF-16 units as QString does.
    qint64 storedLength(const QString& table, const QString& column, qint64 id)
    {
        // In MySQL, LENGTH counts bytes, so CHAR_LENGTH is used there to count characters, as
        // LENGTH does on the other backends.
        const QString dbType = QLatin1String(GetParam().dbType);
        const QString function =
            dbType == QLatin1String("MYSQL") ? QStringLiteral("CHAR_LENGTH") : QStringLiteral("LENGTH");
        // Selects the count and the text together so that the surrogate pairs can be counted in
        // the very row that was measured.
        const auto r = rows(QStringLiteral("select %1(%2) as n, %2 as t from %3 where ID=%4")
                                .arg(function, column, table)
                                .arg(id));
        if (r.isEmpty())
            return -1;
        // Characters beyond the basic plane count once in the database and twice in UTF-16.
        const QString text = r[0].text(QStringLiteral("t"));
        // For example, for "中文😀" the database counts 3 characters; the emoji contributes one high
        // surrogate, so the result is 4, the QString size.
        qint64 astral = 0;
        for (QChar c : text)
            astral += c.isHighSurrogate() ? 1 : 0;
        return r[0].integer(QStringLiteral("n")) + astral;
    }

    // Keeps the records' order, so comparisons against expected ID lists also check the ordering
    // of the statement.
    static QList<qint64> idsOf(const QList<TStoreRecord>& records)
    {
        QList<qint64> ids;
        for (const TStoreRecord& r : records)
            ids << r.integer(QStringLiteral("ID"));
        return ids;
    }

    // Kept so that the session test can open a second connection and reconnect with the same
    // string.
    QString connStr;
    TStoreConnection store;
    // Chosen in SetUp from the backend type; the statements it builds must run on `store`.
    TSqlDialect dialect;
};

TEST_P(StoreBackendTest, ScriptsCreateTablesWithDatabaseIdsAndDefaults)
{
    // Raw SQL that names only Phone and sContent, so Flag, CreateDate, Status and SendDate come
    // from the table defaults of the script.
    ASSERT_TRUE(store.exec({QStringLiteral("INSERT INTO SendSms (Phone,sContent) VALUES (?,?)"),
                            {QStringLiteral("13800138000"), QStringLiteral("x")}}));
    const qint64 first = lastId(QStringLiteral("SendSms"));
    const qint64 second = addSms(QStringLiteral("13800138001"));
    EXPECT_GT(first, 0);
    EXPECT_GT(second, first);
    const TStoreRecord r = row(QStringLiteral("SendSms"), first);
    EXPECT_EQ(r.integer(QStringLiteral("flag")), 0);
    EXPECT_TRUE(r.dateTime(QStringLiteral("CreateDate")).isValid());
    EXPECT_TRUE(r.isNull(QStringLiteral("SendDate")));
    EXPECT_TRUE(r.isNull(QStringLiteral("Status")));
    for (const char* column :
         {"ID", "Phone", "sContent", "ExtCode", "DelayDate", "CreateDate", "Flag", "Status", "SendDate"})
        EXPECT_TRUE(r.has(QLatin1String(column))) << column;

    // On fresh tables, the receive-side statement finds nothing for either message kind.
    for (TMessageKind kind : {TMessageKind::Sms, TMessageKind::Mms})
        EXPECT_TRUE(rows(TSqlDialect::receiveTarget(kind).sql).isEmpty());
}

TEST_P(StoreBackendTest, TheSingleScriptCreatesTheSameTables)
{
    // Drops all six tables that the setup scripts made, so that the single-file script has to
    // create each one again.
    for (const char* table : {"SendSms", "GetSms", "SendMms", "GetMms", "ZuvoLease", "ZuvoClaim"})
        ASSERT_TRUE(store.exec(QStringLiteral("drop table ") + QLatin1String(table)));
    const QString kind = QLatin1String(GetParam().dbType);
    ASSERT_TRUE(QDir(appPath()).mkpath(QStringLiteral("sql")));
    // The copy is named after the lowercased backend type inside an `sql` folder, and the runner
    // is pointed at that folder.
    ASSERT_TRUE(QFile::copy(QStringLiteral(ZUVO_SQL_DIR "/single/") + kind + QStringLiteral(".sql"),
                            appPath() + QStringLiteral("sql/") + kind.toLower() + QStringLiteral(".sql")));
    const TTableScriptResult result = TTableScriptRunner(store).run(kind, appPath() + QStringLiteral("sql"));
    ASSERT_EQ(result.outcome, TTableScriptResult::Outcome::Created) << result.message.toStdString();
    const qint64 id = addSms(QStringLiteral("13800138000"));
    EXPECT_EQ(row(QStringLiteral("SendSms"), id).integer(QStringLiteral("Flag")), 0);
    EXPECT_TRUE(row(QStringLiteral("SendSms"), id).dateTime(QStringLiteral("CreateDate")).isValid());
    // A received MMS with a two-byte blob that contains a NUL, proving the single script also
    // created GetMms with its defaults.
    ASSERT_TRUE(store.insertRow(TMessageKind::Mms, {{QStringLiteral("bContent"), QByteArray("\0\1", 2)}}));
    EXPECT_EQ(rows(QStringLiteral("select * from GetMms")).size(), 1);
}

TEST_P(StoreBackendTest, BatchSelectTakesWaitingRowsInIdOrderUpToTheLimit)
{
    QList<qint64> ids;
    for (int i = 0; i < 6; ++i)
        ids << addSms(QStringLiteral("1380013800%1").arg(i), nullDateTime, i == 1 ? 1 : (i == 3 ? 2 : 0));
    // With a limit of 3, the waiting rows 0, 2 and 4 come back in ID order; with 500, row 5 is
    // added and the limit simply caps nothing.
    EXPECT_EQ(idsOf(rows(dialect.batchSelect(TMessageKind::Sms, 3).sql)),
              (QList<qint64>{ids[0], ids[2], ids[4]}));
    EXPECT_EQ(idsOf(rows(dialect.batchSelect(TMessageKind::Sms, 500).sql)),
              (QList<qint64>{ids[0], ids[2], ids[4], ids[5]}));
    // The selection after a given row, as the engine reads past a selection the gateway faulted on.
    EXPECT_EQ(idsOf(rows(dialect.batchSelect(TMessageKind::Sms, 1, ids[2]).sql)), (QList<qint64>{ids[4]}));

    // The MMS table follows the same rule: the row with Flag 1 is left out.
    const qint64 m1 = addMms(QByteArray("a"));
    addMms(QByteArray("b"), 1);
    const qint64 m3 = addMms(QByteArray("c"));
    EXPECT_EQ(idsOf(rows(dialect.batchSelect(TMessageKind::Mms, 20).sql)), (QList<qint64>{m1, m3}));
}

TEST_P(StoreBackendTest, StatusUpdateMarksTheBatchAndNothingElse)
{
    const qint64 a = addSms(QStringLiteral("13800138000"));
    const qint64 b = addSms(QStringLiteral("13800138001"));
    const qint64 c = addSms(QStringLiteral("13800138002"));
    const qint64 untouched = addSms(QStringLiteral("13800138003"));

    int affected = 0;
    // Sets Flag, Status and SendDate for the listed IDs only. The affected count of 2 shows that
    // rows c and untouched were not touched.
    ASSERT_TRUE(
        store.exec(dialect.statusUpdate(TMessageKind::Sms, 1, QStringLiteral("1207"), {a, b}), &affected))
        << store.lastError().text.toStdString();
    EXPECT_EQ(affected, 2);
    for (qint64 id : {a, b}) {
        const TStoreRecord r = row(QStringLiteral("SendSms"), id);
        EXPECT_EQ(r.integer(QStringLiteral("Flag")), 1);
        EXPECT_EQ(r.text(QStringLiteral("Status")), QStringLiteral("1207"));
        EXPECT_TRUE(r.dateTime(QStringLiteral("SendDate")).isValid());
    }

    // 15 characters of quote and markup followed by 250 letters, so the text passes through
    // StatusValue's cleaning and length rule before it is stored.
    const QString refusal = QStringLiteral("Err:it's <bad> ") + QString(250, QLatin1Char('e'));
    ASSERT_TRUE(store.exec(dialect.statusUpdate(TMessageKind::Sms, 2, refusal, {c})))
        << store.lastError().text.toStdString();
    const TStoreRecord refused = row(QStringLiteral("SendSms"), c);
    EXPECT_EQ(refused.integer(QStringLiteral("Flag")), 2);
    // The stored status must equal what StatusValue makes of the raw text, so the statement and
    // the helper apply the same rule.
    EXPECT_EQ(refused.text(QStringLiteral("Status")), TSqlDialect::StatusValue(refusal));
    EXPECT_EQ(refused.text(QStringLiteral("Status")).size(), 199); // 200 characters less the apostrophe
    EXPECT_TRUE(refused.dateTime(QStringLiteral("SendDate")).isValid());

    const TStoreRecord other = row(QStringLiteral("SendSms"), untouched);
    EXPECT_EQ(other.integer(QStringLiteral("Flag")), 0);
    EXPECT_TRUE(other.isNull(QStringLiteral("Status")));
    EXPECT_TRUE(other.isNull(QStringLiteral("SendDate")));

    const qint64 m = addMms(QByteArray("x"));
    ASSERT_TRUE(store.exec(dialect.statusUpdate(TMessageKind::Mms, 1, QStringLiteral("99"), {m})));
    EXPECT_EQ(row(QStringLiteral("SendMms"), m).text(QStringLiteral("Status")), QStringLiteral("99"));

    // A run of consecutive IDs, and a run where only the waiting rows may change.
    QList<qint64> run;
    for (int i = 0; i < 4; ++i)
        run << addSms(QStringLiteral("1390000000") + QString::number(i));
    const qint64 after = addSms(QStringLiteral("13900000009"));
    ASSERT_TRUE(
        store.exec(dialect.statusUpdate(TMessageKind::Sms, 1, QStringLiteral("7"), run.mid(1, 3)), &affected))
        << store.lastError().text.toStdString();
    EXPECT_EQ(affected, 3);
    ASSERT_TRUE(
        store.exec(dialect.statusUpdate(TMessageKind::Sms, 2, QStringLiteral("x"), run, true), &affected))
        << store.lastError().text.toStdString();
    EXPECT_EQ(affected, 1);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(row(QStringLiteral("SendSms"), run[i]).integer(QStringLiteral("Flag")), i == 0 ? 2 : 1);
    // Not in either ID list, so it stays waiting.
    EXPECT_EQ(row(QStringLiteral("SendSms"), after).integer(QStringLiteral("Flag")), 0);
}

// The lease goes to one holder at a time, by the store's clock; a known outcome overrides only an unknown
// one; claims hold long ID lists.
TEST_P(StoreBackendTest, TheLeaseHasOneHolderAtATimeAndOutcomesKeepWhatOthersWrote)
{
    // Leases are rows keyed by name: a second insert for the same name must fail.
    const QString name = QStringLiteral("engine");
    ASSERT_TRUE(store.exec(TSqlDialect::leaseInsert(name)));
    EXPECT_FALSE(store.exec(TSqlDialect::leaseInsert(name))) << "one row per lease";
    // Returns the affected-row count; 1 means the holder got or kept the lease and 0 means it was
    // refused. -1 remains if the exec never set it.
    const auto take = [&](const QString& holder, double seconds, const QString& replaceable = {}) {
        int changed = -1;
        EXPECT_TRUE(store.exec(dialect.leaseTake(name, holder, seconds, replaceable), &changed))
            << store.lastError().text.toStdString();
        return changed;
    };
    // Reads the lease row with its name bound; value(0) yields an empty record if the row is
    // missing.
    const auto lease = [&] { return rows(dialect.leaseRead(name).sql, {name}).value(0); };
    struct Step
    {
        const char* holder;
        double seconds;
        const char* replaceable;
        int changed;
        const char* holderAfter;
    };
    // Each step gives the holder asking, its seconds, a holder it may replace, the expected change
    // count and the holder afterwards. For example, step 4: "c" names "a" as replaceable and takes
    // the lease even though it has not expired.
    const Step steps[] = {
        {"a", 60, "", 1, "a"},  // free: taken
        {"b", 60, "", 0, "a"},  // held by another: refused
        {"a", 60, "", 1, "a"},  // renewed by its holder
        {"c", 60, "a", 1, "c"}, // a holder known to be gone is replaced at once
        {"a", 60, "", 0, "c"},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.holder);
        EXPECT_EQ(take(QLatin1String(step.holder), step.seconds, QLatin1String(step.replaceable)),
                  step.changed);
        EXPECT_EQ(lease().text(QStringLiteral("Holder")), QLatin1String(step.holderAfter));
    }
    // Since stays across renewals; Expiry lies ahead on the store's clock.
    const double since = lease().value(QStringLiteral("Since")).toDouble();
    EXPECT_EQ(take(QStringLiteral("c"), 60), 1);
    const TStoreRecord renewed = lease();
    EXPECT_DOUBLE_EQ(renewed.value(QStringLiteral("Since")).toDouble(), since);
    // Both values come from one read on the store's clock, so the gap of about 60 seconds is free
    // of any client clock skew.
    const double ahead = renewed.value(QStringLiteral("Expiry")).toDouble() -
                         renewed.value(QStringLiteral("StoreNow")).toDouble();
    EXPECT_GT(ahead, 50);
    EXPECT_LE(ahead, 60.5);
    // Handed back: only by its holder, and then free at once.
    int changed = -1;
    // A release by a non-holder changes nothing; the release by "c" frees the lease so that "b"
    // can take it at once.
    ASSERT_TRUE(store.exec(TSqlDialect::leaseRelease(name, QStringLiteral("a")), &changed));
    EXPECT_EQ(changed, 0);
    ASSERT_TRUE(store.exec(TSqlDialect::leaseRelease(name, QStringLiteral("c")), &changed));
    EXPECT_EQ(changed, 1);
    // A 0.3-second lease, so the 1.2-second sleep below leaves it expired and any holder can take
    // it.
    EXPECT_EQ(take(QStringLiteral("b"), 0.3), 1);
    // An expired lease is anyone's.
    QThread::msleep(1200);
    EXPECT_EQ(take(QStringLiteral("a"), 60), 1);

    // Claims: a batch's ID list of any length; dropped by holder and number.
    QStringList many;
    // 3000 seven-digit IDs joined by commas give a list of 20999 characters, so the claim column
    // has to hold long texts.
    for (int i = 0; i < 3000; ++i)
        many << QString::number(100000 + i);
    for (qint64 seq : {1, 2, 3})
        ASSERT_TRUE(store.exec(
            TSqlDialect::claimInsert(QStringLiteral("h|/opt/x/"), seq, 1, many.join(QLatin1Char(',')))))
            << store.lastError().text.toStdString();
    ASSERT_TRUE(store.exec(TSqlDialect::claimInsert(QStringLiteral("other"), 2, 3, QStringLiteral("7"))));
    // Deletes holder "h|/opt/x/" with numbers 1 and 2, leaving its number 3 and the claim of
    // "other".
    ASSERT_TRUE(store.exec(TSqlDialect::claimDelete(QStringLiteral("h|/opt/x/"), {1, 2}), &changed));
    EXPECT_EQ(changed, 2);
    const QList<TStoreRecord> claims = rows(TSqlDialect::claimsSelect().sql);
    ASSERT_EQ(claims.size(), 2);
    // The test expects the remaining claims in this order, with the long ID list intact.
    EXPECT_EQ(claims[0].integer(QStringLiteral("Seq")), 3);
    EXPECT_EQ(claims[0].text(QStringLiteral("Ids")), many.join(QLatin1Char(',')));
    EXPECT_EQ(claims[1].text(QStringLiteral("Holder")), QStringLiteral("other"));

    // A known outcome goes to waiting rows and to rows marked unknown, never over another outcome.
    const QString unknown = QStringLiteral("发送结果未知");
    const qint64 waiting = addSms(QStringLiteral("13800000001"));
    const qint64 markedUnknown = addSms(QStringLiteral("13800000002"));
    const qint64 sent = addSms(QStringLiteral("13800000003"));
    const qint64 failed = addSms(QStringLiteral("13800000004"));
    // Sets up one row in each state: marked unknown (Flag 2 with the unknown text), sent (1,
    // "77"), refused (2, "refused") and still waiting.
    ASSERT_TRUE(store.exec(dialect.statusUpdate(TMessageKind::Sms, 2, unknown, {markedUnknown})));
    ASSERT_TRUE(store.exec(dialect.statusUpdate(TMessageKind::Sms, 1, QStringLiteral("77"), {sent})));
    ASSERT_TRUE(store.exec(dialect.statusUpdate(TMessageKind::Sms, 2, QStringLiteral("refused"), {failed})));
    // With WaitingOrUnknown, only the waiting row and the row with the unknown text take "88",
    // which is why the count is 2.
    ASSERT_TRUE(store.exec(dialect.statusUpdate(TMessageKind::Sms, 1, QStringLiteral("88"),
                                                {waiting, markedUnknown, sent, failed},
                                                TSqlDialect::Overwrite::WaitingOrUnknown, unknown),
                           &changed));
    EXPECT_EQ(changed, 2);
    // The statement is built twice, once for its SQL and once for its bound values; the rows are
    // expected in the order of the IDs given.
    const QList<TStoreRecord> states =
        rows(TSqlDialect::rowStates(TMessageKind::Sms, {waiting, markedUnknown, sent, failed}).sql,
             TSqlDialect::rowStates(TMessageKind::Sms, {waiting, markedUnknown, sent, failed}).values);
    ASSERT_EQ(states.size(), 4);
    const QString expected[] = {QStringLiteral("88"), QStringLiteral("88"), QStringLiteral("77"),
                                QStringLiteral("refused")};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(states[i].text(QStringLiteral("Status")), expected[i]) << i;
}

TEST_P(StoreBackendTest, InvalidNumberUpdateLeavesSendDateAsItWas)
{
    // One row whose SendDate stays NULL and one given a fixed SendDate, so the update can be seen
    // to leave both as they were.
    const qint64 never = addSms(QStringLiteral("12345"));
    const qint64 earlier = addSms(QStringLiteral("abc"));
    const QDateTime sent(QDate(2025, 3, 4), QTime(5, 6, 7));
    ASSERT_TRUE(store.exec(
        {QStringLiteral("UPDATE SendSms Set SendDate=? WHERE ID=") + QString::number(earlier), {sent}}));

    for (qint64 id : {never, earlier})
        ASSERT_TRUE(store.exec(dialect.invalidNumberUpdate(TMessageKind::Sms, id)))
            << store.lastError().text.toStdString();
    const TStoreRecord first = row(QStringLiteral("SendSms"), never);
    EXPECT_EQ(first.integer(QStringLiteral("Flag")), 2);
    // Marked as refused (Flag 2), with a fixed status text written by invalidNumberUpdate.
    EXPECT_EQ(first.text(QStringLiteral("Status")), QStringLiteral("无效号码"));
    EXPECT_TRUE(first.isNull(QStringLiteral("SendDate")));
    EXPECT_FALSE(first.dateTime(QStringLiteral("SendDate")).isValid());
    EXPECT_EQ(row(QStringLiteral("SendSms"), earlier).dateTime(QStringLiteral("SendDate")), sent);

    const qint64 m = addMms(QByteArray("x"));
    ASSERT_TRUE(store.exec(dialect.invalidNumberUpdate(TMessageKind::Mms, m)));
    EXPECT_EQ(row(QStringLiteral("SendMms"), m).integer(QStringLiteral("Flag")), 2);
}

TEST_P(StoreBackendTest, DelayDateReadsBackAsNullOrItsValue)
{
    const QDateTime when(QDate(2026, 1, 2), QTime(3, 4, 5));
    // The row without a delay is added first, so in the ID-ordered batch it comes first.
    addSms(QStringLiteral("13800138000"));
    addSms(QStringLiteral("13800138001"), when);
    const auto batch = rows(dialect.batchSelect(TMessageKind::Sms, 10).sql);
    ASSERT_EQ(batch.size(), 2);
    EXPECT_TRUE(batch[0].isNull(QStringLiteral("DelayDate")));
    // Column lookups ignore case: "delaydate", "DELAYDATE" and "extcode" find the same columns.
    EXPECT_FALSE(batch[0].dateTime(QStringLiteral("delaydate")).isValid());
    EXPECT_FALSE(batch[1].isNull(QStringLiteral("DelayDate")));
    EXPECT_EQ(batch[1].dateTime(QStringLiteral("DELAYDATE")), when);
    EXPECT_EQ(batch[1].text(QStringLiteral("sContent")), QStringLiteral("内容 text"));
    EXPECT_EQ(batch[1].text(QStringLiteral("extcode")), QStringLiteral("01"));
}

TEST_P(StoreBackendTest, OneMegabyteBlobRoundTrip)
{
    // Fills 1 MiB with (i*7 + i/256) & 0xff, so the bytes do not repeat every 256 and include
    // zeros. For example, byte 0 is 0, byte 1 is 7 and byte 256 is 1.
    QByteArray content(1024 * 1024, '\0');
    for (qsizetype i = 0; i < content.size(); ++i)
        content[i] = static_cast<char>((i * 7 + i / 256) & 0xff);
    const qint64 id = addMms(content);
    const auto batch = rows(dialect.batchSelect(TMessageKind::Mms, 10).sql);
    ASSERT_EQ(batch.size(), 1);
    EXPECT_EQ(batch[0].integer(QStringLiteral("ID")), id);
    // The comparison is done with == inside EXPECT_TRUE so that a mismatch does not print a
    // megabyte.
    EXPECT_TRUE(batch[0].bytes(QStringLiteral("bContent")) == content);
    EXPECT_EQ(batch[0].text(QStringLiteral("sTitle")), QStringLiteral("标题"));

    const QDateTime when(QDate(2025, 12, 31), QTime(23, 59, 58));
    // A received MMS with the same blob, its length as an integer and a date-time, read back below
    // with a lowercased column name.
    ASSERT_TRUE(
        store.insertRow(TMessageKind::Mms, {{QStringLiteral("Phone"), QStringLiteral("13900139000")},
                                            {QStringLiteral("sTitle"), QStringLiteral("t")},
                                            {QStringLiteral("bContent"), content},
                                            {QStringLiteral("iLen"), static_cast<int>(content.size())},
                                            {QStringLiteral("iDate"), when}}))
        << store.lastError().text.toStdString();
    const auto got = rows(QStringLiteral("select * from GetMms"));
    ASSERT_EQ(got.size(), 1);
    EXPECT_TRUE(got[0].bytes(QStringLiteral("bcontent")) == content);
    EXPECT_EQ(got[0].integer(QStringLiteral("iLen")), content.size());
    EXPECT_EQ(got[0].dateTime(QStringLiteral("iDate")), when);
}

TEST_P(StoreBackendTest, HostileTextsAreStoredAsTheCleaningRuleSaysWithNoOtherEffect)
{
    // Quotes, backslashes, markup, injection attempts, an embedded NUL, a 10000-character text,
    // characters beyond the basic plane and a placeholder sign.
    const QString hostile[] = {
        QStringLiteral("'"),
        QStringLiteral("\\"),
        QStringLiteral("a\\'b\\"),
        QStringLiteral("<script>alert(1)</script>"),
        QStringLiteral("'); DELETE FROM SendSms; --"),
        QStringLiteral("x' OR '1'='1"),
        QStringLiteral("nul") + QChar(0) + QStringLiteral("inside"),
        QString(10000, QLatin1Char('z')),
        QStringLiteral("中文‘’“”😀"),
        QStringLiteral("?"),
    };
    QList<qint64> ids;
    // One waiting row per text is made before any update, so each update must hit only its own ID.
    for (const QString& text : hostile) {
        (void)text;
        ids << addSms(QStringLiteral("13800138000"));
    }
    // A row that no update names; it must still be waiting with a NULL status at the end.
    const qint64 bystander = addSms(QStringLiteral("13800138009"));
    for (qsizetype i = 0; i < ids.size(); ++i) {
        SCOPED_TRACE(hostile[i].left(30).toStdString());
        ASSERT_TRUE(store.exec(dialect.statusUpdate(TMessageKind::Sms, 2, hostile[i], {ids[i]})))
            << store.lastError().text.toStdString();
        // NULs are removed after StatusValue, so the stored text is expected to have no NUL in it.
        QString expected = TSqlDialect::StatusValue(hostile[i]);
        expected.remove(QChar(0));
        EXPECT_EQ(row(QStringLiteral("SendSms"), ids[i]).text(QStringLiteral("Status")), expected);
        // Counted by the database: a driver must not store anything after the text.
        EXPECT_EQ(storedLength(QStringLiteral("SendSms"), QStringLiteral("Status"), ids[i]), expected.size());

        // Received texts are stored as they came, but without NUL characters.
        ASSERT_TRUE(store.insertRow(TMessageKind::Sms, {{QStringLiteral("Phone"), QStringLiteral("1")},
                                                        {QStringLiteral("sContent"), hostile[i]}}))
            << store.lastError().text.toStdString();
        // A received text is expected back unchanged apart from its NULs, with no cleaning rule
        // applied.
        QString stored = hostile[i];
        stored.remove(QChar(0));
        const qint64 received = lastId(QStringLiteral("GetSms"));
        EXPECT_EQ(row(QStringLiteral("GetSms"), received).text(QStringLiteral("sContent")), stored);
        EXPECT_EQ(storedLength(QStringLiteral("GetSms"), QStringLiteral("sContent"), received),
                  stored.size());
    }
    // Row counts show that no text added or deleted rows: one SendSms row per text plus the
    // bystander, and one GetSms row per text.
    EXPECT_EQ(rows(QStringLiteral("select * from SendSms")).size(), ids.size() + 1);
    EXPECT_EQ(rows(QStringLiteral("select * from GetSms")).size(), ids.size());
    EXPECT_EQ(row(QStringLiteral("SendSms"), bystander).integer(QStringLiteral("Flag")), 0);
    EXPECT_TRUE(row(QStringLiteral("SendSms"), bystander).isNull(QStringLiteral("Status")));
}

TEST_P(StoreBackendTest, ReceivedRowKeepsTheLastValueOfAColumnSetTwice)
{
    const QDateTime first(QDate(2025, 1, 1), QTime(1, 0));
    const QDateTime last(QDate(2025, 2, 2), QTime(2, 0));
    // "sendDate" and "SendDate" name the same column in different case, and the later value has to
    // win.
    ASSERT_TRUE(
        store.insertRow(TMessageKind::Sms, {{QStringLiteral("Phone"), QStringLiteral("13900139000")},
                                            {QStringLiteral("sContent"), QStringLiteral("回复 reply")},
                                            {QStringLiteral("ExtCode"), QStringLiteral("77")},
                                            {QStringLiteral("SP"), QStringLiteral("106")},
                                            {QStringLiteral("CorpId"), QStringLiteral("corp")},
                                            {QStringLiteral("Cell"), QStringLiteral("c")},
                                            {QStringLiteral("iDate"), first},
                                            {QStringLiteral("sendDate"), first},
                                            {QStringLiteral("SendDate"), last}}))
        << store.lastError().text.toStdString();
    const auto got = rows(QStringLiteral("select * from GetSms"));
    ASSERT_EQ(got.size(), 1);
    EXPECT_GT(got[0].integer(QStringLiteral("ID")), 0);
    EXPECT_EQ(got[0].text(QStringLiteral("sContent")), QStringLiteral("回复 reply"));
    EXPECT_EQ(got[0].text(QStringLiteral("corpid")), QStringLiteral("corp"));
    EXPECT_EQ(got[0].dateTime(QStringLiteral("iDate")), first);
    EXPECT_EQ(got[0].dateTime(QStringLiteral("SendDate")), last);
}

TEST_P(StoreBackendTest, RecordFilterSelectsByDatesFlagAndPhone)
{
    const qint64 a = addSms(QStringLiteral("13912345678"));
    const qint64 b = addSms(QStringLiteral("13812345678"));
    const qint64 c = addSms(QStringLiteral("13912345679"), QDateTime(QDate(2026, 5, 1), QTime(12, 0)));
    // Sets Flag and a bound SendDate for one row; ASSERT inside the lambda ends only the lambda on
    // failure.
    const auto setSent = [&](qint64 id, const QDateTime& when, int flag) {
        ASSERT_TRUE(store.exec(
            {QStringLiteral("UPDATE SendSms Set Flag=%1,SendDate=? WHERE ID=%2").arg(flag).arg(id), {when}}));
    };
    setSent(a, QDateTime(QDate(2026, 1, 2), QTime(8, 0)), 2);
    setSent(b, QDateTime(QDate(2026, 1, 2), QTime(9, 0)), 2);
    setSent(c, QDateTime(QDate(2026, 1, 1), QTime(8, 0)), 1);

    TRecordFilter filter;
    // A default filter has no conditions and finds all three rows.
    EXPECT_EQ(idsOf(rows(filter.build().sql)).size(), 3);
    // Row b fails on phone, and row c fails on flag and send date, so only a matches all three
    // conditions.
    filter.sendFrom = QStringLiteral("2026-01-02 00:00:00");
    filter.flag = 2;
    filter.phone = QStringLiteral("139");
    const TSqlStatement s = filter.build();
    EXPECT_EQ(idsOf(rows(s.sql, s.values)), QList<qint64>{a});

    // A delay window around 1 May 2026 finds only c, the one row with a DelayDate.
    TRecordFilter delayed;
    delayed.delayFrom = QStringLiteral("2026-04-30 00:00:00");
    delayed.delayTo = QStringLiteral("2026-05-02 00:00:00");
    const TSqlStatement d = delayed.build();
    EXPECT_EQ(idsOf(rows(d.sql, d.values)), QList<qint64>{c});

    // An apostrophe in the phone must neither break the statement nor match: the select has to
    // succeed and return nothing.
    TRecordFilter quote;
    quote.kind = TMessageKind::Mms;
    quote.phone = QStringLiteral("1'3");
    const TSqlStatement q = quote.build();
    EXPECT_TRUE(rows(q.sql, q.values).isEmpty());
}

TEST_P(StoreBackendTest, StallQueryFindsTheLowestWaitingRowWithACreateDate)
{
    // The first row is not waiting, and the second is waiting but has its CreateDate cleared, so
    // neither may be found.
    addSms(QStringLiteral("13800138000"), nullDateTime, 1);
    const qint64 noCreate = addSms(QStringLiteral("13800138001"));
    ASSERT_TRUE(store.exec(QStringLiteral("UPDATE SendSms Set CreateDate=NULL WHERE ID=") +
                           QString::number(noCreate)));
    const qint64 stalled = addSms(QStringLiteral("13800138002"));
    // A later waiting row with a CreateDate, which must not be returned beside the lowest one.
    addSms(QStringLiteral("13800138003"));
    EXPECT_EQ(idsOf(rows(dialect.stallQuery().sql)), QList<qint64>{stalled});
}

TEST_P(StoreBackendTest, BadInputGivesAClearErrorAndKeepsTheConnection)
{
    // Each failure must leave an error text behind without marking the connection as lost or
    // closing it.
    const auto expectFailure = [&](bool ok, const char* what) {
        EXPECT_FALSE(ok) << what;
        EXPECT_FALSE(store.lastError().text.isEmpty()) << what;
        EXPECT_FALSE(store.isConnectionLost()) << what << ": " << store.lastError().text.toStdString();
        EXPECT_TRUE(store.isConnected()) << what;
    };
    expectFailure(store.insertRow(TMessageKind::Sms, {{QStringLiteral("NoSuchColumn"), 1}}),
                  "unknown column");
    // A column name that is no identifier must be refused rather than spliced into the statement.
    expectFailure(store.insertRow(TMessageKind::Sms, {{QStringLiteral("Phone) VALUES ('x'); --"), 1}}),
                  "column that is no identifier");
    QList<TStoreRecord> out;
    expectFailure(store.select({QStringLiteral("select * from NoSuchTable"), {}}, out), "missing table");

    // Backends with strict types reject text in integer and date columns; SQLite accepts it, so
    // there the insert must succeed.
    const bool wrongType =
        store.insertRow(TMessageKind::Mms, {{QStringLiteral("iLen"), QStringLiteral("many")},
                                            {QStringLiteral("iDate"), QStringLiteral("no date")}});
    if (GetParam().strictTypes)
        expectFailure(wrongType, "wrong column type");
    else
        EXPECT_TRUE(wrongType) << store.lastError().text.toStdString();

    // After dropping GetSms, inserting a received row must fail as an ordinary error.
    ASSERT_TRUE(store.exec(QStringLiteral("drop table GetSms")));
    expectFailure(store.insertRow(TMessageKind::Sms, {{QStringLiteral("Phone"), QStringLiteral("1")}}),
                  "dropped table");
    // The connection still works after the errors.
    addSms(QStringLiteral("13800138000"));
    EXPECT_EQ(rows(dialect.batchSelect(TMessageKind::Sms, 5).sql).size(), 1);
}

TEST_P(StoreBackendTest, AStatusColumnTooShortFailsTheUpdateAndKeepsTheRows)
{
    // PostgreSQL has no DATETIME type, so the hand-made table uses TIMESTAMP there.
    const char* dateType =
        QLatin1String(GetParam().dbType) == QLatin1String("POSTGRESQL") ? "TIMESTAMP" : "DATETIME";
    ASSERT_TRUE(store.exec(QStringLiteral("drop table SendSms")));
    // Replaces SendSms with a table whose Status column holds only 10 characters, too short for
    // the 20-character status below.
    ASSERT_TRUE(store.exec(QStringLiteral("CREATE TABLE SendSms (ID INTEGER PRIMARY KEY, Flag INTEGER, "
                                          "Status VARCHAR(10), SendDate %1)")
                               .arg(QLatin1String(dateType))))
        << store.lastError().text.toStdString();
    ASSERT_TRUE(store.exec(QStringLiteral("INSERT INTO SendSms (ID,Flag) VALUES (1,0)")));
    const bool ok =
        store.exec(dialect.statusUpdate(TMessageKind::Sms, 2, QString(20, QLatin1Char('e')), {1}));
    // The error is copied before row() runs another statement, which would replace lastError.
    const TStoreError error = store.lastError();
    const TStoreRecord r = row(QStringLiteral("SendSms"), 1);
    if (GetParam().strictTypes) {
        EXPECT_FALSE(ok);
        EXPECT_FALSE(error.text.isEmpty());
        EXPECT_FALSE(error.connectionLost);
        // On a strict backend the whole update fails: Flag and SendDate keep their old values too,
        // not just Status.
        EXPECT_EQ(r.integer(QStringLiteral("Flag")), 0);
        EXPECT_TRUE(r.isNull(QStringLiteral("SendDate")));
    } else {
        // SQLite does not enforce lengths: the whole status is kept.
        EXPECT_TRUE(ok) << store.lastError().text.toStdString();
        EXPECT_EQ(r.text(QStringLiteral("Status")).size(), 20);
    }
}

// The servers only: an SQLite file has no session to lose.
class StoreSessionTest : public StoreBackendTest
{
};

TEST_P(StoreSessionTest, ALostSessionIsReportedAndAReconnectRecovers)
{
    // Both queries and the kill statement differ between MySQL and PostgreSQL; the other server
    // type is PostgreSQL.
    const bool mysql = QLatin1String(GetParam().dbType) == QLatin1String("MYSQL");

    const auto session = rows(mysql ? QStringLiteral("SELECT CONNECTION_ID() AS cid")
                                    : QStringLiteral("SELECT pg_backend_pid() AS cid"));
    ASSERT_EQ(session.size(), 1);
    const qint64 id = session[0].integer(QStringLiteral("cid"));

    // A second connection to the same database kills the session of the first from the server
    // side.
    TStoreConnection admin;
    ASSERT_TRUE(admin.connect(connStr, appPath())) << admin.lastError().text.toStdString();
    ASSERT_TRUE(admin.exec(mysql ? QStringLiteral("KILL %1").arg(id)
                                 : QStringLiteral("SELECT pg_terminate_backend(%1)").arg(id)))
        << admin.lastError().text.toStdString();

    QList<TStoreRecord> out;
    // The first statement after the kill fails and must report the connection as lost and closed.
    EXPECT_FALSE(store.select(dialect.batchSelect(TMessageKind::Sms, 10), out));
    EXPECT_TRUE(store.isConnectionLost()) << store.lastError().text.toStdString();
    EXPECT_FALSE(store.isConnected());
    // Further calls fail the same way until the caller connects again.
    EXPECT_FALSE(store.exec(dialect.invalidNumberUpdate(TMessageKind::Sms, 1)));
    EXPECT_TRUE(store.isConnectionLost());

    // Reconnecting with the same string restores normal work, and the tables made in SetUp are
    // still there.
    ASSERT_TRUE(store.connect(connStr, appPath())) << store.lastError().text.toStdString();
    EXPECT_TRUE(store.isConnected());
    addSms(QStringLiteral("13800138000"));
    EXPECT_EQ(rows(dialect.batchSelect(TMessageKind::Sms, 10).sql).size(), 1);
}

// With serversOnly, keeps just the backends whose source is the environment, that is the servers,
// for the session test.
std::vector<TBackend> backendList(bool serversOnly)
{
    int count = 0;
    const TBackend* all = AllBackends(&count);
    std::vector<TBackend> out;
    for (int i = 0; i < count; ++i) {
        if (!serversOnly || all[i].source == TBackend::Source::Environment)
            out.push_back(all[i]);
    }
    return out;
}

// Uses the backend's name as the test name suffix.
std::string backendName(const ::testing::TestParamInfo<TBackend>& info)
{
    return info.param.name;
}

// Every backend runs the full suite; only the servers run the session test.
INSTANTIATE_TEST_SUITE_P(Backends, StoreBackendTest, ::testing::ValuesIn(backendList(false)), backendName);
INSTANTIATE_TEST_SUITE_P(Servers, StoreSessionTest, ::testing::ValuesIn(backendList(true)), backendName);

} // namespace
