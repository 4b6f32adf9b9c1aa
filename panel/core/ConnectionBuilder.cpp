/*
 * Converts between the settings dialog's connection fields and a "key=value;..." connection
 * string. Build checks the port and the fields its kind requires, then writes the kind's keys in a
 * fixed order, each value quoted when needed, followed by any keys Parse kept aside. Parse picks
 * the kind from a prefix of the Provider value, fills the fields from their usual key aliases and
 * keeps the keys the form cannot show. OdbcDataSources supplies the names offered for the ODBC
 * kind.
 */
#include "ConnectionBuilder.h"

#include "ConnectionString.h"

#include <algorithm>

#include <sql.h>
#include <sqlext.h>

namespace {

// A value as the connection-string parser reads it back: quoted when it holds a separator, a quote or
// blanks at its ends, a quote inside doubled.
QString quoted(const QString& value)
{
    // Plain values go out as they are. a;b becomes "a;b", and say "hi" becomes "say ""hi""". A
    // single quote only triggers the quoting and is not doubled.
    if (!value.contains(QLatin1Char(';')) && !value.contains(QLatin1Char('"')) &&
        !value.contains(QLatin1Char('\'')) && value.trimmed() == value)
        return value;
    QString text = value;
    text.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + text + QLatin1Char('"');
}

void add(QStringList& parts, const char* key, const QString& value)
{
    // An empty value leaves its key out entirely, so an empty port falls back to the driver's
    // default.
    if (!value.isEmpty())
        parts << QLatin1String(key) + QLatin1Char('=') + quoted(value);
}

bool providerIs(const QString& provider, const char* name)
{
    // A case-insensitive prefix match, so "SQLOLEDB.1" counts as SQLOLEDB and "sqlite" as SQLite.
    return provider.startsWith(QLatin1String(name), Qt::CaseInsensitive);
}

} // namespace

QString TConnectionForm::Build(QString* error) const
{
    const auto missing = [&](const char* what) {
        if (error)
            *error = QString::fromUtf8(what);
        return QString();
    };
    // Checked for every kind, before the kind's own fields: "0", "70000" and "abc" all fail, while
    // an empty port is allowed.
    if (!port.isEmpty()) {
        bool ok = false;
        const int number = port.toInt(&ok);
        if (!ok || number <= 0 || number > 65535)
            return missing("端口必须为1-65535的数字");
    }
    QStringList parts;
    switch (kind) {
    case Kind::Sqlite:
        if (file.trimmed().isEmpty())
            return missing("请选择数据库文件");
        parts << QStringLiteral("Provider=SQLite");
        add(parts, "Data Source", file.trimmed());
        break;
    case Kind::MySql:
    case Kind::PostgreSql:
        if (server.trimmed().isEmpty())
            return missing("请输入服务器");
        parts << (kind == Kind::MySql ? QStringLiteral("Provider=MySQL")
                                      : QStringLiteral("Provider=PostgreSQL"));
        add(parts, "Server", server.trimmed());
        add(parts, "Port", port);
        add(parts, "Database", database.trimmed());
        add(parts, "User ID", user.trimmed());
        // The password is the only text field written without trimming.
        add(parts, "Password", password);
        break;
    case Kind::SqlServer:
        if (server.trimmed().isEmpty())
            return missing("请输入服务器");
        parts << QStringLiteral("Provider=SQLOLEDB.1");
        // SQL Server takes the port after a comma in the server name: server db with port 1433
        // gives Data Source=db,1433, which Parse splits again.
        add(parts, "Data Source",
            port.isEmpty() ? server.trimmed() : server.trimmed() + QLatin1Char(',') + port);
        add(parts, "Initial Catalog", database.trimmed());
        add(parts, "User ID", user.trimmed());
        add(parts, "Password", password);
        break;
    case Kind::Odbc:
        // A free ODBC text is kept whole; a data source has no other keys.
        if (!dataSource.isEmpty()) {
            add(parts, "DSN", dataSource);
            add(parts, "UID", user.trimmed());
            add(parts, "PWD", password);
        } else if (!odbcText.trimmed().isEmpty()) {
            return odbcText.trimmed();
        } else {
            return missing("请选择数据源或输入ODBC连接串");
        }
        break;
    }
    // Kept keys go back only while the kind is the one they were parsed under, so switching the
    // kind in the dialog drops them; the ODBC forms never carry them.
    if (kind == otherKeysKind && kind != Kind::Odbc)
        for (const auto& [key, value] : otherKeys)
            parts << key + QLatin1Char('=') + quoted(value);
    return parts.join(QLatin1Char(';'));
}

TConnectionForm TConnectionForm::Parse(const QString& connStr)
{
    using CS = TConnectionString;
    const CS::Pairs pairs = CS::Parse(connStr);
    const QString provider = CS::Value(pairs, QStringLiteral("Provider"));
    TConnectionForm form;
    // Read under all their aliases before the kind is known; the ODBC branch clears what does not
    // apply to it.
    form.user = CS::Value(pairs, {"User ID", "UID", "User"});
    form.password = CS::Value(pairs, {"Password", "PWD"});
    form.database = CS::Value(pairs, {"Database", "Initial Catalog"});
    // An empty string opens the dialog on the SQLite form with nothing filled in.
    if (connStr.trimmed().isEmpty()) {
        form.kind = Kind::Sqlite;
    } else if (providerIs(provider, "SQLite")) {
        form.kind = Kind::Sqlite;
        form.file = CS::Value(pairs, QStringLiteral("Data Source"));
    } else if (providerIs(provider, "MySQL") || providerIs(provider, "PostgreSQL")) {
        form.kind = providerIs(provider, "MySQL") ? Kind::MySql : Kind::PostgreSql;
        form.server = CS::Value(pairs, {"Server", "Data Source", "Host"});
        form.port = CS::Value(pairs, {"Port"});
    } else if (providerIs(provider, "SQLOLEDB") || providerIs(provider, "SQLNCLI") ||
               providerIs(provider, "MSOLEDBSQL")) {
        form.kind = Kind::SqlServer;
        form.server = CS::Value(pairs, {"Data Source", "Server", "Address"});
        // Splits "db,1433" into server db and port 1433, trimming both.
        const qsizetype comma = form.server.indexOf(QLatin1Char(','));
        if (comma >= 0) {
            form.port = form.server.mid(comma + 1).trimmed();
            form.server = form.server.left(comma).trimmed();
        }
    } else {
        form.kind = Kind::Odbc;
        const QString dsn = CS::Value(pairs, {"DSN"});
        // A data source with at most a login is offered as such; anything more stays a free text.
        static const QStringList loginKeys{QStringLiteral("DSN"),      QStringLiteral("UID"),
                                           QStringLiteral("PWD"),      QStringLiteral("User ID"),
                                           QStringLiteral("Password"), QStringLiteral("Provider")};
        // DSN=sales;UID=a qualifies as a data source. DSN=sales;Timeout=5 has a key outside the
        // login set and is kept whole as free text, with user and password cleared because that
        // text already holds them.
        const bool onlyLogin =
            !dsn.isEmpty() && std::all_of(pairs.begin(), pairs.end(), [](const auto& pair) {
                return loginKeys.contains(pair.first, Qt::CaseInsensitive);
            });
        if (onlyLogin) {
            form.dataSource = dsn;
        } else {
            form.odbcText = connStr.trimmed();
            form.user.clear();
            form.password.clear();
        }
        form.database.clear();
    }
    // What the form of this kind does not show goes back unchanged.
    QStringList shown{QStringLiteral("Provider")};
    // Every alias the kind's fields read counts as shown. For SQLite that is only Data Source, so
    // a User ID in a SQLite string survives as a kept key. ODBC returns here with nothing kept.
    switch (form.kind) {
    case Kind::Sqlite:
        shown << QStringLiteral("Data Source");
        break;
    case Kind::MySql:
    case Kind::PostgreSql:
    case Kind::SqlServer:
        shown << QStringLiteral("Server") << QStringLiteral("Data Source") << QStringLiteral("Host")
              << QStringLiteral("Address") << QStringLiteral("Port") << QStringLiteral("Database")
              << QStringLiteral("Initial Catalog") << QStringLiteral("User ID") << QStringLiteral("UID")
              << QStringLiteral("User") << QStringLiteral("Password") << QStringLiteral("PWD");
        break;
    case Kind::Odbc:
        return form;
    }
    form.otherKeysKind = form.kind;
    for (const auto& pair : pairs)
        if (!shown.contains(pair.first, Qt::CaseInsensitive))
            form.otherKeys.append(pair);
    return form;
}

QStringList OdbcDataSources()
{
    QStringList names;
    SQLHENV env = SQL_NULL_HENV;
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env)))
        return names;
    // Declares ODBC 3 behaviour before the environment is used.
    SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    SQLCHAR name[SQL_MAX_DSN_LENGTH + 1];
    SQLCHAR description[512];
    SQLSMALLINT nameLength = 0;
    SQLSMALLINT descriptionLength = 0;
    SQLUSMALLINT direction = SQL_FETCH_FIRST;
    // The first call starts the enumeration and later calls continue it; the loop ends when the
    // driver manager reports no more data or an error.
    while (SQL_SUCCEEDED(SQLDataSources(env, direction, name, sizeof name, &nameLength, description,
                                        sizeof description, &descriptionLength))) {
        names << QString::fromLocal8Bit(reinterpret_cast<const char*>(name));
        direction = SQL_FETCH_NEXT;
    }
    SQLFreeHandle(SQL_HANDLE_ENV, env);
    names.sort(Qt::CaseInsensitive);
    // A name defined both as a user and as a system source is listed once.
    names.removeDuplicates();
    return names;
}
