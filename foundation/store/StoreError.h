#pragma once
// The outcome of a failed store operation, with what the caller needs to decide whether to reconnect.

#include <QSqlError>
#include <QString>

struct TStoreError
{
    QString text;                // the database's message, ready to follow a log text
    bool connectionLost = false; // the store is out of reach through this connection: reconnect

    bool isSet() const { return !text.isEmpty(); }

    // Builds the error of a driver failure and tells a lost connection (server restarted, network
    // dropped, session killed) from a failing statement by the driver's error codes.
    static TStoreError FromSql(const QString& driverName, const QSqlError& error);
    static bool IsConnectionLost(const QString& driverName, const QSqlError& error);
};
