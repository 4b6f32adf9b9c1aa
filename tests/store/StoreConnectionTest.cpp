// Connecting: failures of every kind, the SQLite settings, connection names and thread ownership.
#include "StoreConnection.h"
#include "StoreBackends.h"

#include "TempFolder.h"

#include <QFile>

#include <gtest/gtest.h>

#include <thread>

namespace {

class StoreConnectionTest : public TempFolderTest
{
};

TEST_F(StoreConnectionTest, ConnectFailuresAreClearAndLeaveItDisconnected)
{
    // 4096 bytes of 'g' carry no SQLite header, so opening this file must fail.
    writeFile(QStringLiteral("garbage.db"), QByteArray(4096, 'g'));
    // One case per way connecting can fail: no string, an unsupported provider, a folder that does
    // not exist, a file that is not a database, servers on port 1 where the test expects nothing
    // to listen, an unknown ODBC driver and an unknown data source. Most cases carry a password so
    // the error text can be checked for it.
    const QString cases[] = {
        QString(),
        QStringLiteral("Provider=Microsoft.ACE.OLEDB.12.0;Data Source=sms.accdb;Password=secret"),
        QStringLiteral("Provider=SQLite;Data Source=no/such/folder/store.db;Password=secret"),
        QStringLiteral("Provider=SQLite;Data Source=garbage.db"),
        QStringLiteral("Provider=MySQL;Server=127.0.0.1;Port=1;Database=d;User ID=u;Password=secret"),
        QStringLiteral("Provider=PostgreSQL;Server=127.0.0.1;Port=1;Database=d;User ID=u;Password=secret"),
        QStringLiteral("Driver=NoSuchOdbcDriver;Server=127.0.0.1;PWD=secret"),
        QStringLiteral("DSN=NoSuchDataSource;PWD=secret"),
    };
    for (const QString& connStr : cases) {
        SCOPED_TRACE(connStr.toStdString());
        TStoreConnection store;
        EXPECT_FALSE(store.connect(connStr, appPath()));
        EXPECT_FALSE(store.isConnected());
        // A failed connect reads as a lost connection, and a select afterwards also fails and
        // leaves it lost.
        EXPECT_TRUE(store.isConnectionLost());
        EXPECT_FALSE(store.lastError().text.isEmpty());
        EXPECT_FALSE(store.lastError().text.contains(QStringLiteral("secret")))
            << store.lastError().text.toStdString();
        QList<TStoreRecord> rows;
        EXPECT_FALSE(store.select({QStringLiteral("select 1"), {}}, rows));
        EXPECT_TRUE(store.isConnectionLost());
    }
}

TEST_F(StoreConnectionTest, AWrongPasswordIsRefusedWithoutShowingIt)
{
    // Only the native server strings are tried; an unset one is skipped unless ServersRequired
    // turns it into a failure.
    for (const char* var : {"ZUVO_TEST_MYSQL_CONNSTR", "ZUVO_TEST_PG_CONNSTR"}) {
        QString connStr = qEnvironmentVariable(var);
        if (connStr.isEmpty()) {
            if (ServersRequired())
                ADD_FAILURE() << var << " is not set";
            continue;
        }
        // The appended key comes after the variable's own keys; the connect must be refused, and
        // the error must not repeat the appended password.
        connStr += QStringLiteral(";Password=wrong-secret");
        TStoreConnection store;
        EXPECT_FALSE(store.connect(connStr, appPath())) << var;
        EXPECT_FALSE(store.lastError().text.isEmpty()) << var;
        EXPECT_FALSE(store.lastError().text.contains(QStringLiteral("wrong-secret"))) << var;
    }
}

TEST_F(StoreConnectionTest, SqliteFileIsSharedWithOtherWritersInWalMode)
{
    TStoreConnection engine;
    ASSERT_TRUE(engine.connect(QStringLiteral("Provider=SQLite;Data Source=store.db"), appPath()));
    EXPECT_TRUE(engine.isConnected());
    EXPECT_EQ(engine.driverName(), QStringLiteral("QSQLITE"));
    EXPECT_TRUE(QFile::exists(appPath() + QStringLiteral("store.db")));
    QList<TStoreRecord> rows;
    // The store must have switched the file to WAL, set a positive busy timeout and set
    // synchronous to NORMAL, which SQLite reports as 1.
    ASSERT_TRUE(engine.select({QStringLiteral("PRAGMA journal_mode"), {}}, rows));
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].text(QStringLiteral("journal_mode")), QStringLiteral("wal"));
    ASSERT_TRUE(engine.select({QStringLiteral("PRAGMA busy_timeout"), {}}, rows));
    EXPECT_GT(rows[0].record().value(0).toInt(), 0);
    ASSERT_TRUE(engine.select({QStringLiteral("PRAGMA synchronous"), {}}, rows));
    EXPECT_EQ(rows[0].record().value(0).toInt(), 1); // NORMAL

    // The business's program writes while the engine holds a read transaction open.
    TStoreConnection application;
    // The same file by its absolute path, while the engine used the relative name with appPath();
    // both must reach one file.
    ASSERT_TRUE(application.connect(
        QStringLiteral("Provider=SQLite;Data Source=") + appPath() + QStringLiteral("store.db"), appPath()));
    // Distinct Qt connection names, since QSqlDatabase shares one connection among all users of
    // the same name.
    EXPECT_NE(engine.database().connectionName(), application.database().connectionName());
    ASSERT_TRUE(application.exec(QStringLiteral("create table t (x integer)")));
    // With the engine's read transaction open, WAL lets the other connection commit an insert;
    // under a rollback journal the reader would block the writer.
    ASSERT_TRUE(engine.exec(QStringLiteral("begin")));
    ASSERT_TRUE(engine.select({QStringLiteral("select * from t"), {}}, rows));
    EXPECT_TRUE(application.exec({QStringLiteral("insert into t values (?)"), {1}}))
        << application.lastError().text.toStdString();
    // Committing ends the old snapshot, so the next select sees the inserted row.
    ASSERT_TRUE(engine.exec(QStringLiteral("commit")));
    ASSERT_TRUE(engine.select({QStringLiteral("select * from t"), {}}, rows));
    EXPECT_EQ(rows.size(), 1);

    engine.disconnect();
    EXPECT_FALSE(engine.isConnected());
    EXPECT_FALSE(engine.exec(QStringLiteral("select 1")));
    EXPECT_TRUE(engine.isConnectionLost());
}

TEST_F(StoreConnectionTest, SqliteTextsInRunsReadBackAsStored)
{
    // Texts equal to the one above them share its string; each row must still get its own value.
    TStoreConnection store;
    ASSERT_TRUE(store.connect(QStringLiteral("Provider=SQLite;Data Source=store.db"), appPath()));
    // Column x has no declared type, so SQLite keeps each value's own storage class.
    ASSERT_TRUE(store.exec(QStringLiteral("create table t (id integer primary key, x)")));
    const QVariantList stored{QStringLiteral("A"),     QStringLiteral("A"),
                              QStringLiteral("B"),     QStringLiteral("A"),
                              QStringLiteral(""),      QVariant(),
                              QStringLiteral(""),      QStringLiteral("验证"),
                              QStringLiteral("验证x"), 7,
                              QStringLiteral("7")};
    for (const QVariant& x : stored)
        ASSERT_TRUE(store.exec({QStringLiteral("insert into t (x) values (?)"), {x}}))
            << store.lastError().text.toStdString();
    QList<TStoreRecord> rows;
    ASSERT_TRUE(store.select({QStringLiteral("select x from t order by id"), {}}, rows));
    ASSERT_EQ(rows.size(), stored.size());
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const QVariant x = rows[i].value(QStringLiteral("x"));
        EXPECT_EQ(x.isNull(), stored[i].isNull()) << i;
        EXPECT_EQ(x.toString(), stored[i].toString()) << i;
        if (!stored[i].isNull()) {
            // Integers come back as qlonglong and everything else as QString. For example, the
            // stored 7 reads as LongLong and the stored "7" as QString, while the empty strings
            // stay non-null and the QVariant() stays null.
            EXPECT_EQ(x.typeId(),
                      stored[i].typeId() == QMetaType::Int ? QMetaType::LongLong : QMetaType::QString)
                << i;
        }
    }
}

TEST_F(StoreConnectionTest, AConnectionRefusesThreadsThatDidNotOpenIt)
{
    TStoreConnection store;
    ASSERT_TRUE(store.connect(QStringLiteral("Provider=SQLite;Data Source=store.db"), appPath()));
    bool ok = true;
    QString error;
    // exec from a thread that did not open the connection must fail with an error that mentions
    // the thread.
    std::thread other([&] {
        ok = store.exec(QStringLiteral("create table t (x integer)"));
        error = store.lastError().text;
    });
    other.join();
    EXPECT_FALSE(ok);
    EXPECT_TRUE(error.contains(QStringLiteral("thread"))) << error.toStdString();
    // Back on the owning thread the same create succeeds, which shows the refused call neither
    // made the table nor spoiled the connection.
    EXPECT_TRUE(store.exec(QStringLiteral("create table t (x integer)")))
        << store.lastError().text.toStdString();
}

TEST_F(StoreConnectionTest, ARelativeSqliteFileLiesInTheProgramFolderOfTheSettings)
{
    loadGlobal();
    TStoreConnection store;
    // No folder is given, so the relative file must land in the program folder taken from the
    // settings that loadGlobal loaded, expected to be appPath().
    ASSERT_TRUE(store.connect(QStringLiteral("Provider=SQLite;Data Source=from-settings.db")));
    EXPECT_TRUE(QFile::exists(appPath() + QStringLiteral("from-settings.db")));
}

} // namespace
