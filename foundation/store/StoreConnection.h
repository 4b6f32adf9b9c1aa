#pragma once
// A connection to the message store over Qt Sql, opened from the connection string of Setting.ini.
// A connection belongs to the thread that opened it; every object has its own Qt connection name.

#include "SqlDialect.h"
#include "SqlStatement.h"
#include "StoreError.h"
#include "StoreRecord.h"

#include <QHash>
#include <QList>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>

class QThread;
class TStoreConnection;

// For a store in a file: " 文件:F 属主:U:G 权限:M 引擎用户:E", what an administrator needs to see why
// this process may not write it; empty for a store on a server.
QString StoreFileNote(TStoreConnection& conn);

class TStoreConnection
{
public:
    TStoreConnection();
    // Closes the connection; it must be destroyed on the thread that opened it.
    ~TStoreConnection();
    TStoreConnection(const TStoreConnection&) = delete;
    TStoreConnection& operator=(const TStoreConnection&) = delete;

    // Disconnects, then opens the store named by `connStr` on the calling thread, which owns the
    // connection from now on. A relative SQLite file lies in `appPath` (empty: Global->AppPath).
    // False with lastError() set when the string is unusable or the store cannot be reached.
    bool connect(const QString& connStr, const QString& appPath = {});
    // True while the connection is open and no statement has found it lost.
    bool isConnected() const;
    // Closes the connection (nothing happens when it is closed).
    void disconnect();

    // Runs one statement with its bound values; `rowsAffected` receives the count the driver reports.
    // Texts are bound without NUL characters; date-times go to SQLite as "yyyy-MM-dd HH:mm:ss" texts,
    // the form its datetime('now','localtime') writes.
    bool exec(const TSqlStatement& statement, int* rowsAffected = nullptr);
    // Runs one statement text without values (table scripts, DROP TABLE).
    bool exec(const QString& sql);
    // A transaction around the statements that follow, up to commit() or rollback(); where the store
    // has none, each statement stands on its own and these succeed.
    bool transaction();
    bool commit();
    // Leaves lastError() as it was, so that the error that led to it can be reported.
    void rollback();
    // Runs a selection and reads all its rows, so that further statements may run while the caller
    // walks through them.
    bool select(const TSqlStatement& statement, QList<TStoreRecord>& rows);
    // Inserts one received message into GetSms or GetMms; `fields` maps column names to values.
    bool insertRow(TMessageKind kind, const TFieldValues& fields);

    // The error of the last failed call; cleared by every call that succeeds.
    const TStoreError& lastError() const { return m_error; }
    // The last failure means the store is out of reach through this connection: connect again.
    bool isConnectionLost() const { return m_error.connectionLost; }

    // The Qt driver in use ("QSQLITE", "QODBC", "QMYSQL", "QPSQL"), empty before a connect.
    QString driverName() const { return m_driver; }
    // The Qt connection, for models that read through it on the owning thread. On ODBC, statements
    // with bound values belong in exec() and select(): Qt's own ODBC binding stores a NUL after texts.
    QSqlDatabase database() const;

private:
    bool ownedByCaller();
    bool fail(const QString& text, bool connectionLost = false);
    bool failSql(const QSqlError& error);
    bool prepareSqlite();
    bool selectSqlite(const QString& sql, QList<TStoreRecord>& rows);
    QVariant bindable(const QVariant& value) const;
    QVariantList bindableValues(const TSqlStatement& statement) const;
    bool usesOwnOdbcBinding(const TSqlStatement& statement) const;

    QString m_name;
    QString m_driver;
    QThread* m_owner = nullptr;
    bool m_lost = false;
    TStoreError m_error;
    // Prepared statements by their text, for the statements with values that exec() runs.
    QHash<QString, QSqlQuery> m_prepared;
    static constexpr qsizetype PreparedLimit = 32;
};
