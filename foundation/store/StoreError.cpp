#include "StoreError.h"

#include <QStringList>

namespace {

// MariaDB/MySQL client and server codes that mean the session is gone: can't connect (2002, 2003),
// server gone away (2006), lost connection (2013, 2055), shutdown in progress (1053), connection
// killed (1927), disconnected for inactivity (4031).
bool isMysqlLostCode(const QString& code)
{
    static const QStringList codes{QStringLiteral("2002"), QStringLiteral("2003"), QStringLiteral("2006"),
                                   QStringLiteral("2013"), QStringLiteral("2055"), QStringLiteral("1053"),
                                   QStringLiteral("1927"), QStringLiteral("4031")};
    return codes.contains(code.trimmed());
}

// SQLSTATE class 08 is "connection exception"; 57P01..57P03 are server shutdown or restart.
bool isLostSqlState(const QString& state)
{
    return state.startsWith(QLatin1String("08")) || state == QLatin1String("57P01") ||
           state == QLatin1String("57P02") || state == QLatin1String("57P03");
}

// Texts of drivers that report a dropped session without a usable code.
bool hasLostText(const QString& text)
{
    static const char* const phrases[] = {
        "server has gone away",
        "lost connection to",
        "server closed the connection",
        "no connection to the server",
        "terminating connection",
        "connection to server",
        "could not connect to server",
        "communication link failure",
        "connection reset by peer",
        "broken pipe",
        "connection is closed",
        "connection not open",
        "can't connect to",
        "connection refused",
        "read from the server failed",
        "write to the server failed",
        "dbprocess is dead",
    };
    for (const char* phrase : phrases) {
        if (text.contains(QLatin1String(phrase), Qt::CaseInsensitive))
            return true;
    }
    return false;
}

} // namespace

bool TStoreError::IsConnectionLost(const QString& driverName, const QSqlError& error)
{
    // An SQLite file does not go away under an open connection. (Qt's SQLite driver types every failed
    // step as a connection error: a read-only file, a full disk, a trigger's abort alike.)
    if (driverName == QLatin1String("QSQLITE"))
        return false;
    if (error.type() == QSqlError::ConnectionError)
        return true;
    const QString code = error.nativeErrorCode();
    const QString text = error.text();
    if (driverName == QLatin1String("QMYSQL"))
        return isMysqlLostCode(code) || hasLostText(text);
    if (driverName == QLatin1String("QPSQL"))
        return isLostSqlState(code) || (code.isEmpty() && hasLostText(text));
    if (driverName == QLatin1String("QODBC"))
        // Qt keeps no SQLSTATE of ODBC errors: the MariaDB driver's native codes and the drivers' texts.
        return hasLostText(text) || isMysqlLostCode(code);
    return false;
}

TStoreError TStoreError::FromSql(const QString& driverName, const QSqlError& error)
{
    TStoreError out;
    QString text = error.databaseText().trimmed();
    const QString driverText = error.driverText().trimmed();
    if (text.isEmpty())
        text = driverText;
    else if (!driverText.isEmpty() && !text.contains(driverText))
        text = driverText + QStringLiteral(": ") + text;
    if (text.isEmpty())
        text = QStringLiteral("unknown database error");
    out.text = text;
    out.connectionLost = IsConnectionLost(driverName, error);
    return out;
}
