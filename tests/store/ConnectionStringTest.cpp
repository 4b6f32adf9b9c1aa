// The driver and the values each form of connection string resolves to.
#include "ConnectionString.h"

#include "QtPrinters.h"

#include <gtest/gtest.h>

namespace {

TEST(ConnectionString, ParseKeepsQuotedValuesAndIgnoresStraySegments)
{
    // Keys and values are trimmed, and a segment with no '=' is skipped. A ';' inside double or
    // single quotes is kept, and a doubled quote stands for one: "a;b""c" gives a;b"c. A key with
    // nothing after '=' gives an empty value.
    const auto pairs = TConnectionString::Parse(QStringLiteral(
        " Provider = MySQL ;junk; Password=\"a;b\"\"c\" ;User ID='it''s';Empty=;Data Source=x "));
    // Value matches keys without regard to case, so "provider" finds "Provider".
    EXPECT_EQ(TConnectionString::Value(pairs, QStringLiteral("provider")), QStringLiteral("MySQL"));
    EXPECT_EQ(TConnectionString::Value(pairs, QStringLiteral("PASSWORD")), QStringLiteral("a;b\"c"));
    EXPECT_EQ(TConnectionString::Value(pairs, QStringLiteral("User ID")), QStringLiteral("it's"));
    EXPECT_EQ(TConnectionString::Value(pairs, QStringLiteral("Empty")), QString());
    EXPECT_EQ(TConnectionString::Value(pairs, QStringLiteral("data source")), QStringLiteral("x"));
    // "junk" had no '=', so it never became a key.
    EXPECT_EQ(TConnectionString::Value(pairs, QStringLiteral("junk")), QString());
}

// One expected resolution; port is -1 when none is given or when the whole text is passed on to
// ODBC.
struct ResolveCase
{
    QString connStr;
    QString driver;
    QString databaseName;
    QString host;
    int port;
    QString user;
    QString password;
};

TEST(ConnectionString, ResolvesEachForm)
{
    const ResolveCase cases[] = {
        {QStringLiteral("Provider=SQLite;Data Source=store.db"),
         QStringLiteral("QSQLITE"),
         QStringLiteral("/opt/zuvo/store.db"),
         {},
         -1,
         {},
         {}},
        {QStringLiteral("provider=sqlite;data source=data/../store.db"),
         QStringLiteral("QSQLITE"),
         QStringLiteral("/opt/zuvo/store.db"),
         {},
         -1,
         {},
         {}},
        {QStringLiteral("Provider=SQLite;Data Source=/var/lib/zuvo/s.db"),
         QStringLiteral("QSQLITE"),
         QStringLiteral("/var/lib/zuvo/s.db"),
         {},
         -1,
         {},
         {}},
        {QStringLiteral("Provider=MySQL;Server=10.0.0.5;Port=3307;Database=sms;User ID=u;Password=p;w"),
         QStringLiteral("QMYSQL"), QStringLiteral("sms"), QStringLiteral("10.0.0.5"), 3307,
         QStringLiteral("u"), QStringLiteral("p")},
        {QStringLiteral("Provider=PostgreSQL;Data Source=db;Initial Catalog=sms;UID=u;PWD='x;y'"),
         QStringLiteral("QPSQL"), QStringLiteral("sms"), QStringLiteral("db"), -1, QStringLiteral("u"),
         QStringLiteral("x;y")},
        // ODBC texts go to the driver manager as they are.
        {QStringLiteral("Driver={MariaDB Unicode};Server=h;PWD={a;b}"),
         QStringLiteral("QODBC"),
         QStringLiteral("Driver={MariaDB Unicode};Server=h;PWD={a;b}"),
         {},
         -1,
         {},
         {}},
        // Qt's ODBC driver puts "DSN=" before a text without a driver or server: the name comes first.
        {QStringLiteral("UID=u;DSN=store;PWD=p"),
         QStringLiteral("QODBC"),
         QStringLiteral("store;UID=u;PWD=p"),
         {},
         -1,
         {},
         {}},
        {QStringLiteral("Provider=MSDASQL.1;DSN=store"),
         QStringLiteral("QODBC"),
         QStringLiteral("store"),
         {},
         -1,
         {},
         {}},
        // SQL Server OLE DB strings of Windows installations go to FreeTDS.
        {QStringLiteral("Provider=SQLOLEDB.1;Persist Security Info=False;User ID=sa;Password=p;w;Initial "
                        "Catalog=sms;Data Source=10.0.0.9,1433"),
         QStringLiteral("QODBC"),
         QStringLiteral("Driver={FreeTDS};Server=10.0.0.9;Port=1433;Database=sms;UID=sa;PWD=p"),
         {},
         -1,
         {},
         {}},
        {QStringLiteral(
             "Provider=SQLNCLI11;Data Source=(local);Initial Catalog=sms;User ID=sa;Password=\"a;b}\""),
         QStringLiteral("QODBC"),
         QStringLiteral("Driver={FreeTDS};Server=localhost;Database=sms;UID=sa;PWD={a;b}}}"),
         {},
         -1,
         {},
         {}},
        {QStringLiteral("Provider=MSOLEDBSQL;Server=srv\\SQLEXPRESS;Database=sms;UID=sa;PWD=p"),
         QStringLiteral("QODBC"),
         QStringLiteral("Driver={FreeTDS};Server=srv\\SQLEXPRESS;Database=sms;UID=sa;PWD=p"),
         {},
         -1,
         {},
         {}},
    };
    for (const ResolveCase& c : cases) {
        SCOPED_TRACE(c.connStr.toStdString());
        // The program folder is passed with a trailing slash; relative SQLite paths are resolved
        // against it.
        const TStoreTarget t = TConnectionString::Resolve(c.connStr, QStringLiteral("/opt/zuvo/"));
        // A usable string must leave error empty; the streamed text names the case when it does
        // not.
        EXPECT_TRUE(t.error.isEmpty()) << t.error.toStdString();
        EXPECT_EQ(t.driver, c.driver);
        EXPECT_EQ(t.databaseName, c.databaseName);
        EXPECT_EQ(t.host, c.host);
        EXPECT_EQ(t.port, c.port);
        EXPECT_EQ(t.userName, c.user);
        EXPECT_EQ(t.password, c.password);
    }
}

TEST(ConnectionString, ServerOptionsCarryAConnectTimeout)
{
    // Server drivers get a connect timeout: 15 by default for MySQL, or the string's own Connect
    // Timeout, which becomes 3 under PostgreSQL's option name. SQLite gets a busy timeout of 10000
    // instead.
    EXPECT_EQ(TConnectionString::Resolve(QStringLiteral("Provider=MySQL;Server=h"), {}).connectOptions,
              QStringLiteral("MYSQL_OPT_CONNECT_TIMEOUT=15"));
    EXPECT_EQ(TConnectionString::Resolve(QStringLiteral("Provider=PostgreSQL;Server=h;Connect Timeout=3"), {})
                  .connectOptions,
              QStringLiteral("connect_timeout=3"));
    EXPECT_EQ(
        TConnectionString::Resolve(QStringLiteral("Provider=SQLite;Data Source=a.db"), QStringLiteral("/x/"))
            .connectOptions,
        QStringLiteral("QSQLITE_BUSY_TIMEOUT=10000"));
}

TEST(ConnectionString, UnusableStringsGiveAClearErrorWithoutThePassword)
{
    // Refused inputs: empty or blank text, providers that are not handled, a server with no
    // provider, text with no pairs, SQLite without a data source, a port above 65535, and SQL
    // Server with integrated security.
    const QString cases[] = {
        QString(),
        QStringLiteral("   "),
        QStringLiteral(
            "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=c:\\sms.mdb;Jet OLEDB:Database Password=secret"),
        QStringLiteral("Provider=OraOLEDB.Oracle;Data Source=orcl;User ID=u;Password=secret"),
        QStringLiteral("Server=h;Password=secret"),
        QStringLiteral("just text secret"),
        QStringLiteral("Provider=SQLite"),
        QStringLiteral("Provider=MySQL;Server=h;Port=99999;Password=secret"),
        QStringLiteral("Provider=SQLOLEDB;Data Source=h;Integrated Security=SSPI;Password=secret"),
    };
    for (const QString& connStr : cases) {
        const TStoreTarget t = TConnectionString::Resolve(connStr, QStringLiteral("/opt/zuvo/"));
        EXPECT_FALSE(t.error.isEmpty()) << connStr.toStdString();
        // A refused string leaves driver empty as well, so the caller cannot open a half-resolved
        // target.
        EXPECT_TRUE(t.driver.isEmpty()) << connStr.toStdString();
        // Each case holds the word secret as a password or as text, and no error may repeat it.
        EXPECT_FALSE(t.error.contains(QStringLiteral("secret"))) << t.error.toStdString();
    }
}

} // namespace
