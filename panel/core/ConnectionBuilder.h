#pragma once
// The connection builder of the settings dialog without widgets: the forms of connection string the
// store accepts, read from and written to the "key=value;..." text of Setting.ini.

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

struct TConnectionForm
{
    enum class Kind
    {
        Sqlite,     // "Provider=SQLite;Data Source=FILE"
        MySql,      // MariaDB or MySQL through the native driver
        PostgreSql, // PostgreSQL through the native driver
        Odbc,       // a data source of unixODBC, or a free ODBC text
        SqlServer,  // SQL Server through FreeTDS (written in the OLE DB form older installations use)
    };

    Kind kind = Kind::Sqlite;
    QString file; // Sqlite: relative to the program folder unless absolute
    QString server;
    QString port; // empty: the driver's default
    QString database;
    QString user;
    QString password;
    QString dataSource; // Odbc: a data source name; `odbcText` when empty
    QString odbcText;   // Odbc: the whole text ("Driver=...;..."), as typed
    // The keys of the parsed string that the form does not show (timeouts, SSL options, ...), in their
    // order; written back after the form's own keys while the kind stays the parsed one.
    QList<QPair<QString, QString>> otherKeys;
    Kind otherKeysKind = Kind::Sqlite;

    // The connection string of this form; empty when a required field is missing (`error` says which).
    QString Build(QString* error = nullptr) const;
    // The form a connection string was built in; an unknown text becomes a free ODBC text. Keys the form
    // does not show are kept in `otherKeys`.
    static TConnectionForm Parse(const QString& connStr);
};

// The data source names unixODBC knows (user and system), sorted; empty when none or no driver manager.
QStringList OdbcDataSources();
