// The settings dialog's database buttons against real stores: the connection test, the table creation
// with its question and messages, and the connection builder's strings opened through the store layer.
#include "DatabaseTools.h"
#include "ConnectionBuilder.h"

#include "PanelFixture.h"
#include "StoreConnection.h"

#include <QDir>

namespace {

class DatabaseToolsTest : public PanelTest
{
protected:
    void SetUp() override
    {
        PanelTest::SetUp();
        // CreateTables looks for its scripts in the program folder's sql/, so every test starts
        // with that folder present and empty.
        QDir().mkpath(appPath() + QStringLiteral("sql"));
    }
    // Writes one script into sql/ under the given file name. The name picks the database type and
    // the script's place in the numbered order, e.g. ACCESS2.sql runs second for "ACCESS".
    void script(const QString& name, const QByteArray& sql) const
    {
        writeFile(QStringLiteral("sql/") + name, sql);
    }
    // Opens its own connection on each call, so it reads what was committed to store.db. It
    // returns the user tables sorted by name and leaves out SQLite's internal sqlite_* tables.
    QStringList tables() const
    {
        TStoreConnection conn;
        // EXPECT rather than ASSERT: gtest's ASSERT macros return void, and a function returning
        // QStringList cannot use them.
        EXPECT_TRUE(conn.connect(sqliteConnStr, appPath()));
        QList<TStoreRecord> rows;
        EXPECT_TRUE(
            conn.select({QStringLiteral("select name from sqlite_master where type='table' and name not like "
                                        "'sqlite%' order by name"),
                         {}},
                        rows));
        QStringList names;
        for (const TStoreRecord& row : rows)
            names << row.text(QStringLiteral("name"));
        return names;
    }
    // The Data Source is relative and is opened against the appPath() passed to connect, so
    // store.db lives in each test's own program folder.
    const QString sqliteConnStr = QStringLiteral("Provider=SQLite;Data Source=store.db");
};

TEST_F(DatabaseToolsTest, ConnectionTestMessages)
{
    struct Case
    {
        const char* connStr;
        const char* message; // start of the message
        // Whether the action stops at its message; RunAction's result is compared with the
        // inverse, so only the successful connection runs to its end.
        bool ended;
    };
    // Each message is matched as a prefix. The MySQL case points at port 1 on the loopback host
    // with Connect Timeout=2, so its failure returns within the loop.
    const Case cases[] = {
        {"   ", "请先设置数据库连接", true},
        {" Provider=SQLite;Data Source=store.db ", "数据库连接成功", false},
        // A mistyped file name is not made an empty database.
        {"Provider=SQLite;Data Source=stroe.db", "数据库连接错误:", true},
        {"Provider=SQLite;Data Source=missing/folder/x.db", "数据库连接错误:", true},
        {"Provider=Jet;Data Source=x.mdb", "数据库连接错误:", true},
        {"Provider=MySQL;Server=127.0.0.1;Port=1;Database=x;Connect Timeout=2", "数据库连接错误:", true},
    };
    // An empty store.db exists so that the well-formed SQLite case opens a real file. The mistyped
    // stroe.db must never be created beside it.
    writeFile(QStringLiteral("store.db"), {});
    TDatabaseTools tools(appPath(), prompt);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.connStr);
        prompt.infos.clear();
        QString connStr = QString::fromUtf8(c.connStr);
        // connStr is passed by reference, and the check below needs it trimmed in place: "
        // Provider=SQLite;Data Source=store.db " comes back without its outer spaces.
        EXPECT_EQ(RunAction([&] { tools.TestConnection(connStr); }), !c.ended);
        EXPECT_FALSE(QFile::exists(appPath() + QStringLiteral("stroe.db")));
        EXPECT_EQ(connStr, QString::fromUtf8(c.connStr).trimmed());
        // Exactly one message per attempt, the success message included.
        ASSERT_EQ(prompt.infos.size(), 1);
        EXPECT_TRUE(prompt.infos.first().startsWith(QString::fromUtf8(c.message)))
            << prompt.infos.first().toStdString();
        // Error messages that end in a colon must carry the store's reason after it, so the whole
        // text is longer than the prefix. Neither the blank case nor the success case is checked
        // this way.
        if (c.ended && QByteArray(c.message).endsWith(':')) {
            EXPECT_GT(prompt.infos.first().size(), QString::fromUtf8(c.message).size()); // with the reason
        }
    }
}

// The shipped script is copied under a lowercase file name while CreateTables is called with
// "SQLITE", and the file must still be found.
TEST_F(DatabaseToolsTest, CreatesTheTablesWithTheShippedScript)
{
    // The program folder's sql/ as an installation lays it out.
    ASSERT_TRUE(QFile::copy(QStringLiteral(ZUVO_SQL_DIR "/single/SQLITE.sql"),
                            appPath() + QStringLiteral("sql/sqlite.sql")));
    TDatabaseTools tools(appPath(), prompt);
    QString connStr = sqliteConnStr;
    bool ran = false;
    // SetRunner replaces how the work is run. This runner calls the work at once on the test
    // thread, so the result and messages are ready when CreateTables returns, and ran proves the
    // work went through the runner.
    tools.SetRunner([&](const std::function<void()>& work) {
        ran = true;
        work();
    });
    EXPECT_TRUE(tools.CreateTables(QStringLiteral("SQLITE"), true, connStr));
    EXPECT_TRUE(ran);
    EXPECT_EQ(prompt.questions,
              QStringList{QStringLiteral("如果数据库有SendSms，GetSms,SendMms,GetMms表将被删除，是否继续?")});
    EXPECT_EQ(prompt.infos, QStringList{QStringLiteral("创建表成功")});
    // The four message tables and the engine's own two.
    EXPECT_EQ(tables(), (QStringList{QStringLiteral("GetMms"), QStringLiteral("GetSms"),
                                     QStringLiteral("SendMms"), QStringLiteral("SendSms"),
                                     QStringLiteral("ZuvoClaim"), QStringLiteral("ZuvoLease")}));
}

TEST_F(DatabaseToolsTest, QuestionConnectionAndScriptOutcomes)
{
    struct Case
    {
        const char* name;
        const char* dbType;
        // listed says whether dbType counts as a chosen type. The unlisted "ORACLE" gets its
        // message without any question being asked.
        bool listed;
        bool answer;
        const char* connStr;
        // Each entry is a file name, '=', then the script text. It is split at the first '=', so
        // the SQL itself may contain '='.
        QByteArrayList scripts; // name=sql
        QStringList infos;
        bool askedQuestion;
        // Lists the tables expected after the run, apart from the old SendSms; that table is added
        // below whenever the run did not end in success.
        QStringList tablesAfter;
    };
    const QByteArray makeSend = "create table SendSms(ID integer);";
    const Case cases[] = {
        {"no type chosen",
         "ORACLE",
         false,
         true,
         "Provider=SQLite;Data Source=store.db",
         {},
         {QStringLiteral("请选择数据库类型")},
         false,
         {QStringLiteral("Keep")}},
        {"question cancelled",
         "ACCESS",
         true,
         false,
         "Provider=SQLite;Data Source=store.db",
         {"ACCESS1.sql=" + makeSend, "ACCESS2.sql=", "ACCESS3.sql=", "ACCESS4.sql="},
         {},
         true,
         {QStringLiteral("Keep")}},
        {"empty connection string after the question",
         "ACCESS",
         true,
         true,
         "  ",
         {},
         {QStringLiteral("请先设置数据库连接")},
         true,
         {QStringLiteral("Keep")}},
        {"numbered script missing: nothing dropped",
         "MYSQL",
         true,
         true,
         "Provider=SQLite;Data Source=store.db",
         {"MYSQL1.sql=" + makeSend, "MYSQL2.sql=", "MYSQL4.sql="},
         {QStringLiteral("sql文件不存在")},
         true,
         {QStringLiteral("Keep")}},
        {"numbered with a gap, in order",
         "ACCESS",
         true,
         true,
         "Provider=SQLite;Data Source=store.db",
         {"ACCESS1.sql=create table Ran(n integer); insert into Ran values(1);",
          "ACCESS2.sql=insert into Ran values(2);", "ACCESS3.sql=insert into Ran values(3);",
          "ACCESS4.sql=insert into Ran values(4);",
          "ACCESS6.sql=insert into Ran values(6); create table SendSms(ID integer);"},
         {QStringLiteral("创建表成功")},
         true,
         {QStringLiteral("Keep"), QStringLiteral("Ran"), QStringLiteral("SendSms")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from a fresh sql/ folder and a fresh store holding Keep and an old
        // SendSms, so no scripts or tables carry over from an earlier case.
        QDir(appPath() + QStringLiteral("sql")).removeRecursively();
        QDir().mkpath(appPath() + QStringLiteral("sql"));
        QFile::remove(appPath() + QStringLiteral("store.db"));
        {
            TStoreConnection conn;
            ASSERT_TRUE(conn.connect(sqliteConnStr, appPath()));
            ASSERT_TRUE(conn.exec(QStringLiteral("create table Keep(n integer)")));
            ASSERT_TRUE(conn.exec(QStringLiteral("create table SendSms(Old integer)")));
        }
        for (const QByteArray& s : c.scripts)
            script(QString::fromUtf8(s.left(s.indexOf('='))), s.mid(s.indexOf('=') + 1));
        prompt.infos.clear();
        prompt.questions.clear();
        // One queued answer for the question. Cases that end before the question leave it unused.
        prompt.answers = {c.answer};
        QString connStr = QString::fromUtf8(c.connStr);
        TDatabaseTools tools(appPath(), prompt);
        // RunAction contains an action that stops early; its result is not checked here, because
        // the messages and tables tell the outcome.
        RunAction([&] { tools.CreateTables(QString::fromUtf8(c.dbType), c.listed, connStr); });
        EXPECT_EQ(prompt.infos, c.infos);
        EXPECT_EQ(prompt.questions.size(), c.askedQuestion ? 1 : 0);
        QStringList expected = c.tablesAfter;
        // Without the success message, the old SendSms must still exist, because nothing was
        // dropped before the problem was found. The missing MYSQL3.sql case shows that all of
        // scripts 1 to 4 must exist before any of them runs.
        if (!c.infos.contains(QStringLiteral("创建表成功")))
            expected << QStringLiteral("SendSms"); // the old table is still there
        expected.sort();
        EXPECT_EQ(tables(), expected);
        // In the gap case, the rowid order of Ran records the order in which the scripts ran.
        // "1,2,3,4,6" shows that ACCESS6 still runs, last, although there is no ACCESS5.
        if (QByteArray(c.name).startsWith("numbered with a gap")) {
            TStoreConnection conn;
            ASSERT_TRUE(conn.connect(sqliteConnStr, appPath()));
            QList<TStoreRecord> rows;
            ASSERT_TRUE(conn.select({QStringLiteral("select n from Ran order by rowid"), {}}, rows));
            QStringList order;
            for (const TStoreRecord& row : rows)
                order << row.text(QStringLiteral("n"));
            EXPECT_EQ(order.join(QLatin1Char(',')), QStringLiteral("1,2,3,4,6"));
        }
    }
}

TEST_F(DatabaseToolsTest, AFailingScriptStopsTheRest)
{
    script(QStringLiteral("ACCESS1.sql"), "create table Ran(n integer);");
    script(QStringLiteral("ACCESS2.sql"), "insert into NoSuchTable values(2);");
    script(QStringLiteral("ACCESS3.sql"), "insert into Ran values(3);");
    script(QStringLiteral("ACCESS4.sql"), "insert into Ran values(4);");
    TDatabaseTools tools(appPath(), prompt);
    QString connStr = sqliteConnStr;
    // CreateTables returns false and shows one failure message carrying the store's error, which
    // names the missing table.
    EXPECT_FALSE(tools.CreateTables(QStringLiteral("ACCESS"), true, connStr));
    ASSERT_EQ(prompt.infos.size(), 1);
    EXPECT_TRUE(prompt.infos.first().startsWith(QStringLiteral("创建表失败:")))
        << prompt.infos.first().toStdString();
    EXPECT_TRUE(prompt.infos.first().contains(QStringLiteral("NoSuchTable")));
    TStoreConnection conn;
    ASSERT_TRUE(conn.connect(sqliteConnStr, appPath()));
    QList<TStoreRecord> rows;
    ASSERT_TRUE(conn.select({QStringLiteral("select count(*) as c from Ran"), {}}, rows));
    // Ran exists but is empty: ACCESS3 and ACCESS4, which would insert into it, never ran after
    // ACCESS2 failed.
    EXPECT_EQ(rows.first().integer(QStringLiteral("c")), 0);
}

// The builder's string for each form reaches a real store; the servers come from the test set-up.
TEST_F(DatabaseToolsTest, BuiltConnectionStringsOpen)
{
    struct Case
    {
        const char* name;
        // Null for the SQLite case, which uses a file name instead of a server.
        const char* serverEnv; // the server's connection string, parsed into the form's fields
        TConnectionForm::Kind kind;
    };
    const Case cases[] = {
        {"SQLite file", nullptr, TConnectionForm::Kind::Sqlite},
        {"MariaDB", "ZUVO_TEST_MYSQL_CONNSTR", TConnectionForm::Kind::MySql},
        {"PostgreSQL", "ZUVO_TEST_PG_CONNSTR", TConnectionForm::Kind::PostgreSql},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TConnectionForm form;
        form.kind = c.kind;
        if (c.serverEnv) {
            const QString serverConnStr = qEnvironmentVariable(c.serverEnv);
            // A server case is skipped when its variable is unset, and becomes a failure only when
            // ZUVO_TEST_REQUIRE_SERVERS is "1".
            if (serverConnStr.isEmpty()) {
                if (qEnvironmentVariable("ZUVO_TEST_REQUIRE_SERVERS") == QLatin1String("1"))
                    ADD_FAILURE() << c.serverEnv << " is not set";
                continue;
            }
            // The fields as a user types them, from the server's own string.
            const TConnectionForm fromServer = TConnectionForm::Parse(serverConnStr);
            // Parse must recognise the server's own string as the same kind before its fields are
            // copied into the form.
            ASSERT_EQ(fromServer.kind, c.kind);
            form.server = fromServer.server;
            form.port = fromServer.port;
            form.database = fromServer.database;
            form.user = fromServer.user;
            form.password = fromServer.password;
        } else {
            // The file name contains a space. Build must write it so that connect opens "my
            // store.db" in the program folder, which the check after the loop confirms.
            form.file = QStringLiteral("my store.db");
        }
        QString error;
        // Build returns an empty string when it refuses the form and puts the reason in error.
        const QString built = form.Build(&error);
        ASSERT_FALSE(built.isEmpty()) << error.toStdString();
        TStoreConnection conn;
        EXPECT_TRUE(conn.connect(built, appPath())) << conn.lastError().text.toStdString();
        // Read back, the string gives the same fields.
        const TConnectionForm back = TConnectionForm::Parse(built);
        EXPECT_EQ(back.kind, c.kind);
        // Round trip: parsing the built string and building again must give exactly the same text.
        EXPECT_EQ(back.Build(), built);
    }
    EXPECT_TRUE(QFile::exists(appPath() + QStringLiteral("my store.db")));
}

TEST(ConnectionForm, BuildsAndReadsEveryForm)
{
    using K = TConnectionForm::Kind;
    struct Case
    {
        const char* connStr;
        K kind;
        const char* server;
        const char* port;
        const char* user;
        const char* password;
    };
    // Passwords with ';', '"' or leading spaces are written in double quotes, with inner quotes
    // doubled: p;w"x becomes "p;w""x". SQL Server's "Data Source=mssql,1433" yields the server and
    // the port, and ODBC's UID and PWD fill user and password.
    const Case cases[] = {
        {"Provider=SQLite;Data Source=store.db", K::Sqlite, "", "", "", ""},
        {"Provider=MySQL;Server=db.local;Port=3307;Database=sms;User ID=u;Password=\"p;w\"\"x\"", K::MySql,
         "db.local", "3307", "u", "p;w\"x"},
        {"Provider=PostgreSQL;Server=127.0.0.1;Database=sms;User ID=u;Password=\" lead\"", K::PostgreSql,
         "127.0.0.1", "", "u", " lead"},
        {"Provider=SQLOLEDB.1;Data Source=mssql,1433;Initial Catalog=sms;User ID=sa;Password=x", K::SqlServer,
         "mssql", "1433", "sa", "x"},
        {"DSN=shop;UID=u;PWD=x", K::Odbc, "", "", "u", "x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.connStr);
        const TConnectionForm form = TConnectionForm::Parse(QString::fromUtf8(c.connStr));
        EXPECT_EQ(form.kind, c.kind);
        EXPECT_EQ(form.server, QString::fromUtf8(c.server));
        EXPECT_EQ(form.port, QString::fromUtf8(c.port));
        EXPECT_EQ(form.user, QString::fromUtf8(c.user));
        EXPECT_EQ(form.password, QString::fromUtf8(c.password));
        // Build must give back each source string character for character, quoting included.
        EXPECT_EQ(form.Build(), QString::fromUtf8(c.connStr));
    }
    // A free ODBC text is kept as it is.
    const QString text = QStringLiteral("Driver=/usr/lib/odbc/libmaodbc.so;Server=h;Option=3");
    const TConnectionForm odbc = TConnectionForm::Parse(text);
    EXPECT_EQ(odbc.kind, K::Odbc);
    // A Driver= text has no DSN, so dataSource stays empty and Build returns the text unchanged.
    EXPECT_TRUE(odbc.dataSource.isEmpty());
    EXPECT_EQ(odbc.Build(), text);
    // Missing fields and a bad port are refused with a reason.
    for (TConnectionForm bad :
         {TConnectionForm{}, TConnectionForm{K::MySql, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}},
          TConnectionForm{
              K::MySql, {}, QStringLiteral("h"), QStringLiteral("70000"), {}, {}, {}, {}, {}, {}, {}}}) {
        QString error;
        EXPECT_TRUE(bad.Build(&error).isEmpty());
        EXPECT_FALSE(error.isEmpty());
    }
}

} // namespace
