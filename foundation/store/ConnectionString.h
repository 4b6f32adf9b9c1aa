#pragma once
// The "key=value;..." connection string of Setting.ini and the Qt Sql driver it selects.

#include <QList>
#include <QPair>
#include <QString>

// What a connection string resolves to: a Qt Sql driver and the values it is opened with.
struct TStoreTarget
{
    QString driver;       // "QSQLITE", "QODBC", "QMYSQL" or "QPSQL"; empty when `error` is set
    QString databaseName; // database file, database name, or the ODBC connection text
    QString host;
    int port = -1;
    QString userName;
    QString password;
    QString connectOptions; // Qt's driver options ("QSQLITE_BUSY_TIMEOUT=...", "connect_timeout=...")
    QString error;          // why the string cannot be used; never contains the password
};

class TConnectionString
{
public:
    using Pairs = QList<QPair<QString, QString>>;

    // Splits "key=value;..." in the OLE DB manner: keys trimmed, values trimmed unless quoted with " or '
    // (a doubled quote inside stands for one). Segments without "=" are ignored.
    static Pairs Parse(const QString& text);
    // The value of a key compared without regard to case; the last occurrence wins.
    static QString Value(const Pairs& pairs, const QString& key);
    static QString Value(const Pairs& pairs, std::initializer_list<const char*> keys);

    // Chooses the driver: "Provider=SQLite;Data Source=FILE" (a relative FILE lies in `appPath`, else the
    // current folder), "Provider=MySQL;..." and "Provider=PostgreSQL;..." through the native drivers, ODBC
    // texts
    // ("Driver=..." or "DSN=...") as they are, and the SQL Server OLE DB providers of Windows
    // installations translated to ODBC through FreeTDS. Anything else sets `error`.
    static TStoreTarget Resolve(const QString& connStr, const QString& appPath);

    // The seconds a server connect may take when the string gives no "Connect Timeout".
    static constexpr int DefaultConnectTimeout = 15;
    // Milliseconds an SQLite statement waits for a lock held by another program.
    static constexpr int SqliteBusyTimeout = 10000;

private:
    static TStoreTarget resolveSqlite(const Pairs& pairs, const QString& appPath);
    static TStoreTarget resolveServer(const QString& driver, const Pairs& pairs);
    static TStoreTarget resolveOdbc(const QString& text);
    static TStoreTarget resolveSqlServerOleDb(const Pairs& pairs);
};
