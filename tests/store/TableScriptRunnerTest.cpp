// The table-script rules: the single-script form, the numbered form, missing files and failures,
// on a real SQLite file.
#include "TableScriptRunner.h"
#include "SqlScript.h"
#include "StoreConnection.h"

#include "TempFolder.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace {

TEST(SqlScript, SplitsStatementsOutsideQuotesAndComments)
{
    struct Case
    {
        const char* name;
        QString script;
        QStringList statements;
    };
    // Plain statements lose their terminating semicolon and surrounding whitespace, CRLF included.
    // Semicolons inside single or double quotes, including a doubled quote, do not split. Line and
    // block comments are dropped unless they sit inside quotes. A line holding only GO in any
    // case, or only a slash, ends a batch that is kept whole with its inner and final semicolons.
    // Empty statements yield nothing.
    const Case cases[] = {
        {"plain",
         QStringLiteral("create table a (x int);\r\ncreate table b (y int);\n"),
         {QStringLiteral("create table a (x int)"), QStringLiteral("create table b (y int)")}},
        {"no final semicolon", QStringLiteral("drop table a"), {QStringLiteral("drop table a")}},
        {"quoted semicolons",
         QStringLiteral("insert into a values ('x;y', \"c;d\", 'it''s;');select 1"),
         {QStringLiteral("insert into a values ('x;y', \"c;d\", 'it''s;')"), QStringLiteral("select 1")}},
        {"comments",
         QStringLiteral("-- header; with a semicolon\ncreate table a (x int); /* note; */\n-- end"),
         {QStringLiteral("create table a (x int)")}},
        {"comment marks in text",
         QStringLiteral("insert into a values ('--x', '/*y*/')"),
         {QStringLiteral("insert into a values ('--x', '/*y*/')")}},
        {"batches",
         QStringLiteral("create trigger t begin x; y; end;\nGO\ncreate table a (x int)\n  go  \n"),
         {QStringLiteral("create trigger t begin x; y; end;"), QStringLiteral("create table a (x int)")}},
        {"slash lines", QStringLiteral("begin null; end;\n/\n"), {QStringLiteral("begin null; end;")}},
        {"empty", QStringLiteral(" ;; -- nothing\n"), {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TSqlScript::Split(c.script), c.statements) << c.name;
}

// The shipped scripts of the kinds no server here can run are checked for their statements at least.
TEST(ShippedScripts, EveryKindHasBothFormsWithTheFourTablesTheirIndexesAndTheEnginesOwn)
{
    // A macro expanding to the folder of the shipped scripts.
    const QString folder = QStringLiteral(ZUVO_SQL_DIR);
    for (const char* kind : {"MSSQL", "ACCESS", "MYSQL", "ORACLE", "SQLITE", "POSTGRESQL"}) {
        SCOPED_TRACE(kind);
        QStringList all;
        // A send table comes with its (Flag, ID) index; 5 holds the engine's lease and claims.
        const int expected[] = {2, 1, 2, 1, 2};
        for (int i = 1; i <= 5; ++i) {
            // An empty path means no file of that name was found for this number, which fails the
            // assertion.
            const QString path = TTableScriptRunner::FindScript(
                folder, QLatin1String(kind) + QString::number(i) + QStringLiteral(".sql"));
            ASSERT_FALSE(path.isEmpty()) << i;
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            const QStringList statements = TSqlScript::Split(QString::fromUtf8(file.readAll()));
            EXPECT_EQ(statements.size(), expected[i - 1]) << i;
            // The engine makes its tables itself where they are missing, as the script would.
            if (i == 5) {
                // File 5 must match the dialect's engineTables statement for statement, in the
                // same order.
                EXPECT_EQ(statements, TSqlDialect::FromDbType(QLatin1String(kind)).engineTables());
            }
            all << statements;
        }
        // The single form lives in the single subfolder and must split into exactly the numbered
        // files' statements, concatenated in number order.
        QFile single(TTableScriptRunner::FindScript(folder + QStringLiteral("/single"),
                                                    QLatin1String(kind) + QStringLiteral(".sql")));
        ASSERT_TRUE(single.open(QIODevice::ReadOnly));
        EXPECT_EQ(TSqlScript::Split(QString::fromUtf8(single.readAll())), all);
        for (const QString& statement : all)
            EXPECT_TRUE(statement.startsWith(QStringLiteral("CREATE "))) << statement.toStdString();
        // Joining lets each fragment below be found in whichever statement holds it. The trailing
        // spaces in "Flag " and "Status " make them match a column definition rather than the
        // index's "(Flag, ID)".
        const QString text = all.join(QLatin1Char('\n'));
        for (const char* table :
             {"SendSms (", "GetSms (", "SendMms (", "GetMms (", "IX_SendSms_Flag_ID ON SendSms (Flag, ID)",
              "IX_SendMms_Flag_ID ON SendMms (Flag, ID)", "Flag ", "Status "})
            EXPECT_TRUE(text.contains(QLatin1String(table))) << table;
    }
}

// Each test gets a SQLite store.db connected in the temporary folder and an empty sql subfolder to
// write scripts into.
class TableScriptRunnerTest : public TempFolderTest
{
protected:
    void SetUp() override
    {
        TempFolderTest::SetUp();
        ASSERT_TRUE(QDir(appPath()).mkpath(QStringLiteral("sql")));
        ASSERT_TRUE(connection.connect(QStringLiteral("Provider=SQLite;Data Source=store.db"), appPath()))
            << connection.lastError().text.toStdString();
    }
    void TearDown() override
    {
        // Disconnect comes first so store.db is no longer open when the base teardown runs.
        connection.disconnect();
        TempFolderTest::TearDown();
    }

    // Writes the text as UTF-8 under sql/ in the temporary folder.
    void script(const QString& name, const QString& text)
    {
        writeFile(QStringLiteral("sql/") + name, text.toUtf8());
    }
    QString sqlFolder() const { return appPath() + QStringLiteral("sql"); }

    // User tables only, sorted by name; SQLite's own tables start with sqlite and are left out.
    QStringList tables()
    {
        QList<TStoreRecord> rows;
        EXPECT_TRUE(connection.select(
            {QStringLiteral("select name from sqlite_master where type='table' and name not like 'sqlite%' "
                            "order by name"),
             {}},
            rows));
        QStringList names;
        for (const TStoreRecord& row : rows)
            names << row.text(QStringLiteral("name"));
        return names;
    }

    // File names without their folder, in the order the runner executed them.
    QStringList executedNames(const TTableScriptResult& result)
    {
        QStringList names;
        for (const QString& path : result.executed)
            names << QFileInfo(path).fileName();
        return names;
    }

    TStoreConnection connection;
};

TEST_F(TableScriptRunnerTest, SingleScriptRunsAloneWithoutDropping)
{
    ASSERT_TRUE(connection.exec(QStringLiteral("create table SendSms (ID integer)")));
    // A lowercase single script sits next to a numbered one: the runner must find the single one
    // regardless of case, run only it and leave the existing SendSms in place.
    script(QStringLiteral("mssql.sql"),
           QStringLiteral("create table Extra (x int);\ncreate table More (y int);"));
    script(QStringLiteral("MSSQL1.sql"), QStringLiteral("create table Numbered (x int)"));

    TTableScriptRunner runner(connection);
    const TTableScriptResult result = runner.run(QStringLiteral("MSSQL"), sqlFolder());
    EXPECT_EQ(result.outcome, TTableScriptResult::Outcome::Created);
    EXPECT_EQ(result.message, QStringLiteral("创建表成功"));
    EXPECT_EQ(executedNames(result), QStringList{QStringLiteral("mssql.sql")});
    // SendSms survived, so the single form drops nothing before running.
    EXPECT_EQ(tables(),
              (QStringList{QStringLiteral("Extra"), QStringLiteral("More"), QStringLiteral("SendSms")}));

    // The same script again fails on the table it already made.
    const TTableScriptResult again = runner.run(QStringLiteral("MSSQL"), sqlFolder());
    EXPECT_EQ(again.outcome, TTableScriptResult::Outcome::Failed);
    EXPECT_TRUE(again.message.startsWith(QStringLiteral("创建表失败:"))) << again.message.toStdString();
    // The failure message carries the database error, which names the table Extra that already
    // exists.
    EXPECT_TRUE(again.message.contains(QStringLiteral("Extra"))) << again.message.toStdString();
}

TEST_F(TableScriptRunnerTest, NumberedScriptsDropTheTablesAndRunInNumberOrder)
{
    // Two of the four script tables exist with an old column, plus Keep, which is not a script
    // table and must survive the drop.
    ASSERT_TRUE(connection.exec(QStringLiteral("create table SendSms (Old integer)")));
    ASSERT_TRUE(connection.exec(QStringLiteral("create table GetMms (Old integer)")));
    ASSERT_TRUE(connection.exec(QStringLiteral("create table Keep (x integer)")));
    script(QStringLiteral("ACCESS1.sql"), QStringLiteral("create table SendSms (ID integer)"));
    // A lower-case name and extension still count as file 2.
    script(QStringLiteral("access2.SQL"), QStringLiteral("create table GetSms (ID integer)"));
    script(QStringLiteral("ACCESS3.sql"), QStringLiteral("create table SendMms (ID integer)"));
    script(QStringLiteral("ACCESS4.sql"), QStringLiteral("create table GetMms (ID integer)"));
    // 6 depends on 4 and runs after it; 5 is missing; 12 runs after 6 (numbers, not names, order).
    script(QStringLiteral("ACCESS6.sql"), QStringLiteral("insert into GetMms (ID) values (6)"));
    script(QStringLiteral("ACCESS12.sql"), QStringLiteral("update GetMms set ID = ID * 2"));
    // This number lies beyond the ones the runner looks for, so the file never runs.
    script(QStringLiteral("ACCESS21.sql"), QStringLiteral("create table TooFar (x int)"));

    const TTableScriptResult result =
        TTableScriptRunner(connection).run(QStringLiteral("ACCESS"), sqlFolder());
    EXPECT_EQ(result.outcome, TTableScriptResult::Outcome::Created) << result.message.toStdString();
    EXPECT_EQ(result.message, QStringLiteral("创建表成功"));
    EXPECT_EQ(executedNames(result),
              (QStringList{QStringLiteral("ACCESS1.sql"), QStringLiteral("access2.SQL"),
                           QStringLiteral("ACCESS3.sql"), QStringLiteral("ACCESS4.sql"),
                           QStringLiteral("ACCESS6.sql"), QStringLiteral("ACCESS12.sql")}));
    EXPECT_EQ(tables(),
              (QStringList{QStringLiteral("GetMms"), QStringLiteral("GetSms"), QStringLiteral("Keep"),
                           QStringLiteral("SendMms"), QStringLiteral("SendSms")}));
    QList<TStoreRecord> rows;
    ASSERT_TRUE(connection.select({QStringLiteral("select ID from GetMms"), {}}, rows));
    ASSERT_EQ(rows.size(), 1);
    // Script 6 inserted 6 and script 12 doubled it, so the value 12 shows both ran, in that order;
    // the lower-case name still finds column ID.
    EXPECT_EQ(rows[0].integer(QStringLiteral("id")), 12);
    ASSERT_TRUE(connection.select({QStringLiteral("select * from SendSms"), {}}, rows));
    // The recreated SendSms has no Old column, so the old table was dropped and not merely kept.
    EXPECT_FALSE(connection.select({QStringLiteral("select Old from SendSms"), {}}, rows));
}

TEST_F(TableScriptRunnerTest, AMissingNumberedScriptDropsNothing)
{
    // Files 1, 2 and 4 exist but 3 does not, so the run must stop before dropping or running
    // anything.
    ASSERT_TRUE(connection.exec(QStringLiteral("create table SendSms (ID integer)")));
    script(QStringLiteral("MYSQL1.sql"), QStringLiteral("create table A (x int)"));
    script(QStringLiteral("MYSQL2.sql"), QStringLiteral("create table B (x int)"));
    script(QStringLiteral("MYSQL4.sql"), QStringLiteral("create table D (x int)"));

    const TTableScriptResult result =
        TTableScriptRunner(connection).run(QStringLiteral("MYSQL"), sqlFolder());
    EXPECT_EQ(result.outcome, TTableScriptResult::Outcome::MissingFiles);
    EXPECT_EQ(result.message, QStringLiteral("sql文件不存在"));
    EXPECT_TRUE(result.executed.isEmpty());
    EXPECT_EQ(tables(), QStringList{QStringLiteral("SendSms")});

    // No script at all for the kind is the same message.
    EXPECT_EQ(TTableScriptRunner(connection).run(QStringLiteral("ORACLE"), sqlFolder()).message,
              QStringLiteral("sql文件不存在"));
}

TEST_F(TableScriptRunnerTest, AFailingScriptStopsTheRunAndKeepsWhatRanBefore)
{
    script(QStringLiteral("SQLITE1.sql"), QStringLiteral("create table SendSms (ID integer)"));
    // The second statement of file 2 has a syntax error and follows a first statement that
    // succeeds.
    script(QStringLiteral("SQLITE2.sql"),
           QStringLiteral("create table GetSms (ID integer); create tabel Oops (x)"));
    script(QStringLiteral("SQLITE3.sql"), QStringLiteral("create table SendMms (ID integer)"));
    script(QStringLiteral("SQLITE4.sql"), QStringLiteral("create table GetMms (ID integer)"));

    const TTableScriptResult result =
        TTableScriptRunner(connection).run(QStringLiteral("SQLITE"), sqlFolder());
    EXPECT_EQ(result.outcome, TTableScriptResult::Outcome::Failed);
    EXPECT_TRUE(result.message.startsWith(QStringLiteral("创建表失败:"))) << result.message.toStdString();
    EXPECT_GT(result.message.size(), QStringLiteral("创建表失败:").size());
    // The failing file is listed as executed, and nothing after it runs.
    EXPECT_EQ(executedNames(result),
              (QStringList{QStringLiteral("SQLITE1.sql"), QStringLiteral("SQLITE2.sql")}));
    // GetSms from the first half of file 2 remains, so earlier statements are not rolled back.
    EXPECT_EQ(tables(), (QStringList{QStringLiteral("GetSms"), QStringLiteral("SendSms")}));
}

} // namespace
