// The exact statement texts and bound values of every dialect.
#include "RecordFilter.h"
#include "SqlDialect.h"

#include "QtPrinters.h"

#include <gtest/gtest.h>

namespace {

using Kind = TSqlDialect::Kind;
// Consecutive ids, so the status update can use BETWEEN with the first and last id.
const QList<qint64> ids{7, 8, 9};

struct DialectCase
{
    QString dbType;
    Kind kind;
    QString batchSms;
    QString now;
    QString stall;
};

// The Top form ends with a space after ORDER BY ID; texts are compared exactly, so that space
// matters.
const QString topBatch = QStringLiteral("Select Top 500 * from SendSms where Flag=0 ORDER BY ID ");
const QString limitBatch = QStringLiteral("Select * from SendSms where Flag=0 ORDER BY ID Limit 500");
const QString oracleBatch =
    QStringLiteral("Select * from (SELECT * FROM SendSms where Flag=0 ORDER BY ID) WHERE ROWNUM<=500");
const QString topStall =
    QStringLiteral("Select Top 1 * from SendSms where Flag=0 and not CreateDate is null ORDER BY ID ");
const QString limitStall =
    QStringLiteral("Select * from SendSms where Flag=0 and not CreateDate is null ORDER BY ID Limit 1");
const QString oracleStall = QStringLiteral("Select * from (select * from SendSms where Flag=0 and not "
                                           "CreateDate is null ORDER BY ID ) WHERE ROWNUM<=1");

// dbType is compared exactly. Lower case, a trailing space, an unknown name and an empty text all
// fall back to the SQL Server texts.
const DialectCase dialectCases[] = {
    {QStringLiteral("MSSQL"), Kind::MsSql, topBatch, QStringLiteral("GetDate()"), topStall},
    {QStringLiteral("ACCESS"), Kind::Access, topBatch, QStringLiteral("Now()"), topStall},
    {QStringLiteral("MYSQL"), Kind::MySql, limitBatch, QStringLiteral("now()"), limitStall},
    {QStringLiteral("ORACLE"), Kind::Oracle, oracleBatch, QStringLiteral("SYSDATE"), oracleStall},
    {QStringLiteral("SQLITE"), Kind::Sqlite, limitBatch, QStringLiteral("datetime('now','localtime')"),
     limitStall},
    {QStringLiteral("POSTGRESQL"), Kind::PostgreSql, limitBatch, QStringLiteral("now()"), limitStall},
    // Compared exactly: anything else is SQL Server.
    {QStringLiteral("mysql"), Kind::MsSql, topBatch, QStringLiteral("GetDate()"), topStall},
    {QStringLiteral("MYSQL "), Kind::MsSql, topBatch, QStringLiteral("GetDate()"), topStall},
    {QStringLiteral("DB2"), Kind::MsSql, topBatch, QStringLiteral("GetDate()"), topStall},
    {QString(), Kind::MsSql, topBatch, QStringLiteral("GetDate()"), topStall},
};

TEST(SqlDialect, StatementTextsPerDbType)
{
    for (const DialectCase& c : dialectCases) {
        SCOPED_TRACE(c.dbType.toStdString());
        const TSqlDialect dialect = TSqlDialect::FromDbType(c.dbType);
        EXPECT_EQ(dialect.kind(), c.kind);
        EXPECT_EQ(dialect.nowFunction(), c.now);

        // The batch size is written into the text, so the statement has no bound values.
        const TSqlStatement sms = dialect.batchSelect(TMessageKind::Sms, 500);
        EXPECT_EQ(sms.sql, c.batchSms);
        EXPECT_TRUE(sms.values.isEmpty());
        // The MMS text is the SMS text with the table name swapped.
        QString mms = c.batchSms;
        mms.replace(QStringLiteral("SendSms"), QStringLiteral("SendMms"));
        EXPECT_EQ(dialect.batchSelect(TMessageKind::Mms, 500).sql, mms);

        // The ids 7, 8 and 9 are consecutive, so the update binds the status, then 7 and 9, for
        // BETWEEN ? AND ?. The date comes from the dialect's now function in the text.
        const TSqlStatement update = dialect.statusUpdate(TMessageKind::Sms, 1, QStringLiteral("12345"), ids);
        EXPECT_EQ(update.sql, QStringLiteral("UPDATE SendSms Set Flag=1,Status=?,SendDate=") + c.now +
                                  QStringLiteral(" WHERE ID BETWEEN ? AND ?"));
        EXPECT_EQ(update.values, (QVariantList{QStringLiteral("12345"), 7, 9}));
        // 7, 9 and 10 have a gap, so BETWEEN would catch 8; an IN list with one placeholder per id
        // is used instead.
        const TSqlStatement gaps =
            dialect.statusUpdate(TMessageKind::Sms, 1, QStringLiteral("1"), {7, 9, 10});
        EXPECT_TRUE(gaps.sql.endsWith(QStringLiteral(" WHERE ID IN(?,?,?)"))) << gaps.sql.toStdString();
        EXPECT_EQ(gaps.values, (QVariantList{QStringLiteral("1"), 7, 9, 10}));
        // A single id gives IN(?). The last argument true adds "AND Flag=0", so only rows still
        // unsent are changed.
        EXPECT_EQ(dialect.statusUpdate(TMessageKind::Mms, 2, QStringLiteral("x"), {17}, true).sql,
                  QStringLiteral("UPDATE SendMms Set Flag=2,Status=?,SendDate=") + c.now +
                      QStringLiteral(" WHERE ID IN(?) AND Flag=0"));

        // The id is an integer written into the text, while the invalid-number status is bound.
        const TSqlStatement invalid = dialect.invalidNumberUpdate(TMessageKind::Sms, 17);
        EXPECT_EQ(invalid.sql, QStringLiteral("UPDATE SendSms Set Flag=2,Status=? WHERE ID=17"));
        EXPECT_EQ(invalid.values, QVariantList{QStringLiteral("无效号码")});
        EXPECT_EQ(dialect.invalidNumberUpdate(TMessageKind::Mms, 3).sql,
                  QStringLiteral("UPDATE SendMms Set Flag=2,Status=? WHERE ID=3"));

        // The stall query fetches the first unsent row that has a CreateDate.
        EXPECT_EQ(dialect.stallQuery().sql, c.stall);
        // DbTypeName gives back a name that FromDbType maps to the same kind.
        EXPECT_EQ(TSqlDialect::FromDbType(TSqlDialect::DbTypeName(c.kind)).kind(), c.kind);
    }
}

TEST(SqlDialect, BatchSizeAndReceiveTargets)
{
    EXPECT_EQ(
        TSqlDialect::FromDbType(QStringLiteral("ORACLE")).batchSelect(TMessageKind::Sms, 20).sql,
        QStringLiteral("Select * from (SELECT * FROM SendSms where Flag=0 ORDER BY ID) WHERE ROWNUM<=20"));
    EXPECT_EQ(TSqlDialect::FromDbType(QStringLiteral("MSSQL")).batchSelect(TMessageKind::Mms, 1000).sql,
              QStringLiteral("Select Top 1000 * from SendMms where Flag=0 ORDER BY ID "));
    // A last id of 77 adds "and ID>77" inside the inner select, so the ROWNUM limit counts only
    // rows after it.
    EXPECT_EQ(TSqlDialect::FromDbType(QStringLiteral("ORACLE")).batchSelect(TMessageKind::Sms, 20, 77).sql,
              QStringLiteral("Select * from (SELECT * FROM SendSms where Flag=0 and ID>77 ORDER BY ID) WHERE "
                             "ROWNUM<=20"));
    EXPECT_EQ(TSqlDialect::FromDbType(QStringLiteral("ACCESS")).batchSelect(TMessageKind::Mms, 9, 5).sql,
              QStringLiteral("Select Top 9 * from SendMms where Flag=0 and ID>5 ORDER BY ID "));
    // The receive target selects the table with ID=-1.
    EXPECT_EQ(TSqlDialect::receiveTarget(TMessageKind::Sms).sql,
              QStringLiteral("Select * from GetSms where ID=-1"));
    EXPECT_EQ(TSqlDialect::receiveTarget(TMessageKind::Mms).sql,
              QStringLiteral("Select * from GetMms where ID=-1"));
}

TEST(SqlDialect, StatusValueIsCutThenCleanedAndNeverSpliced)
{
    const QString longAnswer = QString(250, QLatin1Char('9'));
    const QString huge = QString(10000, QLatin1Char('x'));
    struct Case
    {
        QString answer;
        QString stored;
    };
    // The answer is cut to 200 characters first and cleaned after that: apostrophes are removed,
    // '<' and '>' become 《 and 》, and backslashes stay. So "it's <b>" gives "its 《b》", and a
    // 250-character answer keeps 200. When the 200th character would be the first half of a
    // surrogate pair, the cut drops it, leaving 199 characters.
    const Case cases[] = {
        {QStringLiteral("1207"), QStringLiteral("1207")},
        {longAnswer, QString(200, QLatin1Char('9'))},
        {huge, QString(200, QLatin1Char('x'))},
        {QStringLiteral("it's <b>"), QStringLiteral("its 《b》")},
        {QStringLiteral("a\\'; DROP TABLE SendSms; --"), QStringLiteral("a\\; DROP TABLE SendSms; --")},
        // The cut comes first: an apostrophe after character 200 changes nothing before it.
        {QString(199, QLatin1Char('a')) + QStringLiteral("''b"), QString(199, QLatin1Char('a'))},
        // Half of a surrogate pair is not kept at the cut.
        {QString(199, QLatin1Char('a')) + QStringLiteral("😀"), QString(199, QLatin1Char('a'))},
        {QString(), QString()},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TSqlDialect::StatusValue(c.answer), c.stored) << c.answer.left(40).toStdString();
        // The SQL text is the same for every answer; the cleaned value only ever travels as the
        // bound Status parameter.
        const TSqlStatement update =
            TSqlDialect(Kind::MySql).statusUpdate(TMessageKind::Sms, 2, c.answer, {1});
        EXPECT_EQ(update.sql,
                  QStringLiteral("UPDATE SendSms Set Flag=2,Status=?,SendDate=now() WHERE ID IN(?)"));
        EXPECT_EQ(update.values, (QVariantList{c.stored, 1}));
    }
}

TEST(SqlDialect, ReceiveInsertBindsEveryValue)
{
    const QDateTime when(QDate(2024, 5, 1), QTime(8, 30));
    // "sendDate" and "SendDate" differ only in case and make one column. The first spelling is
    // kept and the later value, one day on, is bound.
    const TSqlStatement sms = TSqlDialect::receiveInsert(
        TMessageKind::Sms, {{QStringLiteral("Phone"), QStringLiteral("13800138000")},
                            {QStringLiteral("sContent"), QStringLiteral("it's")},
                            {QStringLiteral("sendDate"), when},
                            {QStringLiteral("SendDate"), when.addDays(1)}});
    EXPECT_EQ(sms.sql, QStringLiteral("INSERT INTO GetSms (Phone,sContent,sendDate) VALUES (?,?,?)"));
    EXPECT_EQ(sms.values,
              (QVariantList{QStringLiteral("13800138000"), QStringLiteral("it's"), when.addDays(1)}));

    const TSqlStatement mms =
        TSqlDialect::receiveInsert(TMessageKind::Mms, {{QStringLiteral("bContent"), QByteArray("\0\1", 2)},
                                                       {QStringLiteral("iLen"), 2}});
    // Binary and integer values are bound like text, with one placeholder each.
    EXPECT_EQ(mms.sql, QStringLiteral("INSERT INTO GetMms (bContent,iLen) VALUES (?,?)"));

    // Column names are identifiers, never text from outside.
    for (const QString& bad :
         {QStringLiteral("Phone) VALUES (1); --"), QStringLiteral("a b"), QStringLiteral("1x"), QString()})
        EXPECT_TRUE(TSqlDialect::receiveInsert(TMessageKind::Sms, {{bad, 1}}).sql.isEmpty())
            << bad.toStdString();
    EXPECT_TRUE(TSqlDialect::receiveInsert(TMessageKind::Sms, {}).sql.isEmpty());
}

struct FilterCase
{
    const char* name;
    TRecordFilter filter;
    QString sql;
    QVariantList values;
};

// A flag of -1 means no flag condition, and empty date or phone texts add no condition.
TRecordFilter makeFilter(TMessageKind kind, bool access, QString sendFrom, QString delayTo, int flag,
                         QString phone)
{
    TRecordFilter f;
    f.kind = kind;
    f.isAccess = access;
    f.sendFrom = sendFrom;
    f.delayTo = delayTo;
    f.flag = flag;
    f.phone = phone;
    return f;
}

TEST(RecordFilter, StatementTexts)
{
    const QString d1 = QStringLiteral("2013-12-11 08:00:00");
    // The base text "where 1=1 " takes each condition as an appended clause. Dates and the phone
    // are bound; the flag is written into the text. Access wraps dates in CDATE(?) and uses '*'
    // wildcards, others use '%'. An apostrophe in the phone stays inside the bound value and never
    // reaches the SQL text.
    const FilterCase cases[] = {
        {"base SMS",
         makeFilter(TMessageKind::Sms, false, {}, {}, -1, {}),
         QStringLiteral("select * from SendSms  where 1=1 "),
         {}},
        {"base MMS",
         makeFilter(TMessageKind::Mms, false, {}, {}, -1, {}),
         QStringLiteral("select * from SendMms  where 1=1 "),
         {}},
        {"example",
         makeFilter(TMessageKind::Sms, false, d1, {}, 2, QStringLiteral("139")),
         QStringLiteral("select * from SendSms  where 1=1  and SendDate>=? AND Flag=2 AND Phone Like ?"),
         {d1, QStringLiteral("%139%")}},
        {"access SMS",
         makeFilter(TMessageKind::Sms, true, d1, d1, 0, QStringLiteral("13")),
         QStringLiteral(
             "select * from SendSms  where 1=1  and SendDate>=CDATE(?) and DelayDate<=CDATE(?) AND "
             "Flag=0 AND Phone Like ?"),
         {d1, d1, QStringLiteral("*13*")}},
        {"access MMS",
         makeFilter(TMessageKind::Mms, true, d1, {}, 1, {}),
         QStringLiteral("select * from SendMms  where 1=1  and SendDate>=CDATE(?) AND Flag=1"),
         {d1}},
        {"apostrophe",
         makeFilter(TMessageKind::Mms, false, {}, {}, -1, QStringLiteral("1'3")),
         QStringLiteral("select * from SendMms  where 1=1  AND Phone Like ?"),
         {QStringLiteral("%1'3%")}},
    };
    for (const FilterCase& c : cases) {
        const TSqlStatement s = c.filter.build();
        EXPECT_EQ(s.sql, c.sql) << c.name;
        EXPECT_EQ(s.values, c.values) << c.name;
    }

    // A default filter is SMS, not Access and without a flag. With all four dates set, the
    // conditions come in the order sendFrom, sendTo, delayFrom, delayTo, and the values are bound
    // in that order.
    TRecordFilter all;
    all.sendFrom = QStringLiteral("a");
    all.sendTo = QStringLiteral("b");
    all.delayFrom = QStringLiteral("c");
    all.delayTo = QStringLiteral("d");
    EXPECT_EQ(all.build().sql,
              QStringLiteral("select * from SendSms  where 1=1  and SendDate>=? and SendDate<=? "
                             "and DelayDate>=? and DelayDate<=?"));
    EXPECT_EQ(all.build().values, (QVariantList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"),
                                                QStringLiteral("d")}));
}

} // namespace
