/*
 * Turns a "key=value;..." connection string into a TStoreTarget that names a Qt Sql driver and the
 * values to open it with. Resolve parses the text once with Parse and picks a branch by the
 * Provider key. It hands the pairs to the SQLite, MySQL/PostgreSQL or SQL Server OLE DB resolver,
 * while ODBC texts go to resolveOdbc as raw text and are re-split there with ODBC brace rules so
 * their segments pass on as written. Value looks keys up without regard to case, and its list form
 * tries aliases in order. A failure comes back as a target whose error is set and whose driver is
 * empty.
 */
#include "ConnectionString.h"

#include <QDir>
#include <QFileInfo>

namespace {

QString unsupportedText()
{
    // Fixed text returned for an unknown provider, and for a string without a provider that names
    // neither Driver nor DSN.
    return QStringLiteral(
        "unsupported connection string: use \"Provider=SQLite;Data Source=FILE\", "
        "\"Provider=MySQL;Server=...;Port=...;Database=...;User ID=...;Password=...\", "
        "\"Provider=PostgreSQL;...\" with the same keys, an ODBC string \"Driver=...;...\" "
        "or \"DSN=...;...\", or a SQL Server OLE DB provider (SQLOLEDB, SQLNCLI, MSOLEDBSQL)");
}

// ODBC segments split at ";" outside {...}, as the driver manager reads them.
QStringList odbcSegments(const QString& text)
{
    QStringList out;
    QString current;
    // True between a "{" and its closing "}". Inside it, ";" is kept as text and "}}" stands for a
    // literal brace, so "PWD={a;b};UID=x" splits into "PWD={a;b}" and "UID=x".
    bool braced = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (braced) {
            current += c;
            if (c == QLatin1Char('}')) {
                // A doubled "}}" keeps the braced value open: both characters are copied and the
                // index steps past the second.
                if (i + 1 < text.size() && text.at(i + 1) == QLatin1Char('}')) {
                    current += text.at(++i);
                } else {
                    braced = false;
                }
            }
        } else if (c == QLatin1Char(';')) {
            out << current;
            current.clear();
        } else {
            // Braces are copied along with the text, so each segment keeps its original spelling
            // and can be joined again as it is.
            if (c == QLatin1Char('{'))
                braced = true;
            current += c;
        }
    }
    // The piece after the last ";" is always added, even when it is empty; resolveOdbc drops blank
    // segments.
    out << current;
    return out;
}

QString segmentKey(const QString& segment)
{
    // The text before the first "=". A segment without "=" yields an empty key, which matches no
    // name.
    const qsizetype eq = segment.indexOf(QLatin1Char('='));
    return eq < 0 ? QString() : segment.left(eq).trimmed();
}

// An ODBC attribute value, braced when it would otherwise end the attribute early.
QString odbcValue(const QString& value)
{
    // Plain values pass through unchanged. Values holding ";", a brace, or leading or trailing
    // spaces are wrapped in braces with each "}" doubled, so a}b becomes {a}}b}.
    if (!value.contains(QLatin1Char(';')) && !value.contains(QLatin1Char('{')) &&
        !value.contains(QLatin1Char('}')) && value.trimmed() == value)
        return value;
    QString escaped = value;
    escaped.replace(QLatin1String("}"), QLatin1String("}}"));
    return QLatin1Char('{') + escaped + QLatin1Char('}');
}

int connectTimeout(const TConnectionString::Pairs& pairs)
{
    bool ok = false;
    // Aliases are tried in order and the first non-empty one is used, so "Connect Timeout=abc"
    // hides a later "Timeout". Non-numbers, zero and negatives fall back to DefaultConnectTimeout.
    const int seconds =
        TConnectionString::Value(pairs, {"Connect Timeout", "Connection Timeout", "Timeout"}).toInt(&ok);
    return ok && seconds > 0 ? seconds : TConnectionString::DefaultConnectTimeout;
}

} // namespace

TConnectionString::Pairs TConnectionString::Parse(const QString& text)
{
    Pairs pairs;
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n) {
        const qsizetype eq = text.indexOf(QLatin1Char('='), i);
        const qsizetype semi = text.indexOf(QLatin1Char(';'), i);
        // No "=" before the next ";", or none at all, means a segment without a value: skip past
        // its ";", or stop at the end of the text.
        if (eq < 0 || (semi >= 0 && semi < eq)) {
            // A segment without a value.
            if (semi < 0)
                break;
            i = semi + 1;
            continue;
        }
        const QString key = text.mid(i, eq - i).trimmed();
        qsizetype j = eq + 1;
        // Spaces after "=" are skipped so that a quote is still recognised in "key = 'x'".
        while (j < n && text.at(j).isSpace())
            ++j;
        QString value;
        // A quoted value is taken verbatim up to the matching quote, with a doubled quote giving
        // one, so Password='a;''b' yields a;'b. An unclosed quote takes the rest of the text.
        if (j < n && (text.at(j) == QLatin1Char('"') || text.at(j) == QLatin1Char('\''))) {
            const QChar quote = text.at(j++);
            while (j < n) {
                if (text.at(j) == quote) {
                    if (j + 1 < n && text.at(j + 1) == quote) {
                        value += quote;
                        j += 2;
                        continue;
                    }
                    ++j;
                    break;
                }
                value += text.at(j++);
            }
            // Anything between the closing quote and the next ";" is discarded.
            const qsizetype next = text.indexOf(QLatin1Char(';'), j);
            i = next < 0 ? n : next + 1;
        } else {
            const qsizetype next = text.indexOf(QLatin1Char(';'), j);
            value = text.mid(j, (next < 0 ? n : next) - j).trimmed();
            i = next < 0 ? n : next + 1;
        }
        // Pairs with an empty key, such as "=x", are dropped. Duplicates are all kept, and Value
        // decides between them.
        if (!key.isEmpty())
            pairs.append({key, value});
    }
    return pairs;
}

// Scans every pair so that the last match wins, even an empty one: "Port=5;Port=" gives an empty
// value.
QString TConnectionString::Value(const Pairs& pairs, const QString& key)
{
    QString value;
    for (const auto& pair : pairs) {
        if (pair.first.compare(key, Qt::CaseInsensitive) == 0)
            value = pair.second;
    }
    return value;
}

// Unlike the single-key form, an empty value counts as absent and the next alias is tried. Returns
// empty when every alias is empty or missing.
QString TConnectionString::Value(const Pairs& pairs, std::initializer_list<const char*> keys)
{
    for (const char* key : keys) {
        const QString value = Value(pairs, QString::fromLatin1(key));
        if (!value.isEmpty())
            return value;
    }
    return {};
}

TStoreTarget TConnectionString::Resolve(const QString& connStr, const QString& appPath)
{
    const Pairs pairs = Parse(connStr);
    const QString provider = Value(pairs, QStringLiteral("Provider"));
    const auto is = [&](const char* name) {
        return provider.compare(QLatin1String(name), Qt::CaseInsensitive) == 0;
    };
    const auto startsWith = [&](const char* name) {
        return provider.startsWith(QLatin1String(name), Qt::CaseInsensitive);
    };

    // An all-blank string gets its own error before the provider is looked at.
    if (connStr.trimmed().isEmpty()) {
        TStoreTarget target;
        target.error = QStringLiteral("empty connection string");
        return target;
    }
    // No Provider, or an MSDASQL one, means ODBC, but only when Driver or DSN is present;
    // otherwise control falls to the unsupported error below. Provider names compare without case,
    // and the prefix checks also accept names with suffixes.
    if (provider.isEmpty() || startsWith("MSDASQL")) {
        if (!Value(pairs, QStringLiteral("Driver")).isEmpty() ||
            !Value(pairs, QStringLiteral("DSN")).isEmpty())
            return resolveOdbc(connStr);
    } else if (is("SQLite")) {
        return resolveSqlite(pairs, appPath);
    } else if (is("MySQL")) {
        return resolveServer(QStringLiteral("QMYSQL"), pairs);
    } else if (is("PostgreSQL")) {
        return resolveServer(QStringLiteral("QPSQL"), pairs);
    } else if (startsWith("SQLOLEDB") || startsWith("SQLNCLI") || startsWith("MSOLEDBSQL")) {
        return resolveSqlServerOleDb(pairs);
    }
    TStoreTarget target;
    target.error = unsupportedText();
    return target;
}

TStoreTarget TConnectionString::resolveSqlite(const Pairs& pairs, const QString& appPath)
{
    TStoreTarget target;
    const QString file = Value(pairs, QStringLiteral("Data Source"));
    if (file.isEmpty()) {
        target.error = QStringLiteral("the SQLite connection string names no file (Data Source=FILE)");
        return target;
    }
    target.driver = QStringLiteral("QSQLITE");
    // ":memory:" and absolute paths are used as given. A relative path is joined to appPath (or
    // the current folder) and cleaned: appPath /opt/app with data/../store.db gives
    // /opt/app/store.db.
    if (file == QLatin1String(":memory:") || QFileInfo(file).isAbsolute())
        target.databaseName = file;
    else
        target.databaseName =
            QDir::cleanPath((appPath.isEmpty() ? QDir::currentPath() : appPath) + QLatin1Char('/') + file);
    // Every SQLite target carries the busy timeout, given in milliseconds.
    target.connectOptions = QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(SqliteBusyTimeout);
    return target;
}

TStoreTarget TConnectionString::resolveServer(const QString& driver, const Pairs& pairs)
{
    TStoreTarget target;
    target.driver = driver;
    // Three aliases are tried in order; if none is present the host stays empty.
    target.host = Value(pairs, {"Server", "Data Source", "Host"});
    const QString port = Value(pairs, {"Port"});
    if (!port.isEmpty()) {
        bool ok = false;
        target.port = port.toInt(&ok);
        // Port must be an integer in 1..65535. "70000" or "x" gives an error that quotes the port,
        // and the driver is cleared so that a target with an error still has an empty driver.
        if (!ok || target.port <= 0 || target.port > 65535) {
            target.error = QStringLiteral("invalid Port in the connection string: ") + port;
            target.driver.clear();
            return target;
        }
    }
    target.databaseName = Value(pairs, {"Database", "Initial Catalog"});
    target.userName = Value(pairs, {"User ID", "UID", "User"});
    target.password = Value(pairs, {"Password", "PWD"});
    const int timeout = connectTimeout(pairs);
    // The two drivers spell the connect-timeout option differently; both take seconds.
    target.connectOptions = driver == QLatin1String("QMYSQL")
                                ? QStringLiteral("MYSQL_OPT_CONNECT_TIMEOUT=%1").arg(timeout)
                                : QStringLiteral("connect_timeout=%1").arg(timeout);
    return target;
}

TStoreTarget TConnectionString::resolveOdbc(const QString& text)
{
    TStoreTarget target;
    target.driver = QStringLiteral("QODBC");
    QStringList kept;
    QString dsn;
    for (const QString& segment : odbcSegments(text)) {
        const QString key = segmentKey(segment);
        // Provider segments are dropped. DSN is taken out so it can be placed first, and when DSN
        // appears more than once the last one wins.
        if (key.compare(QLatin1String("Provider"), Qt::CaseInsensitive) == 0)
            continue;
        if (key.compare(QLatin1String("DSN"), Qt::CaseInsensitive) == 0) {
            dsn = segment.mid(segment.indexOf(QLatin1Char('=')) + 1).trimmed();
            continue;
        }
        // Other non-blank segments are kept in their original spelling, braces included.
        if (!segment.trimmed().isEmpty())
            kept << segment;
    }
    // Searched anywhere in the raw text, without regard to case.
    const bool hasDriverOrServer = text.contains(QLatin1String("DRIVER="), Qt::CaseInsensitive) ||
                                   text.contains(QLatin1String("SERVER="), Qt::CaseInsensitive);
    // "Provider=MSDASQL;DSN=Sales;UID=u" has neither DRIVER= nor SERVER=, so it becomes
    // "Sales;UID=u". "DSN=Sales;Driver={x}" stays "DSN=Sales;Driver={x}".
    if (hasDriverOrServer || dsn.isEmpty()) {
        // Qt's ODBC driver takes a text naming a driver or server as the whole connection string.
        if (!dsn.isEmpty())
            kept.prepend(QStringLiteral("DSN=") + dsn);
        target.databaseName = kept.join(QLatin1Char(';'));
    } else {
        // Qt's ODBC driver puts "DSN=" before any other text; the data source name must come first.
        kept.prepend(dsn);
        target.databaseName = kept.join(QLatin1Char(';'));
    }
    return target;
}

TStoreTarget TConnectionString::resolveSqlServerOleDb(const Pairs& pairs)
{
    TStoreTarget target;
    const QString integrated = Value(pairs, {"Integrated Security", "Trusted_Connection"});
    // Any integrated-login value other than false or no (SSPI, true, yes, and so on) is refused,
    // since only a user name and password are passed on.
    if (!integrated.isEmpty() && integrated.compare(QLatin1String("false"), Qt::CaseInsensitive) != 0 &&
        integrated.compare(QLatin1String("no"), Qt::CaseInsensitive) != 0) {
        target.error = QStringLiteral("Windows integrated login is not available here: give User ID and "
                                      "Password in the connection string");
        return target;
    }
    QString server = Value(pairs, {"Data Source", "Server", "Address"});
    QString port;
    // "tcp:db1,1433" becomes server db1 and port 1433, which are passed as separate Server and
    // Port attributes.
    if (server.startsWith(QLatin1String("tcp:"), Qt::CaseInsensitive))
        server = server.mid(4);
    const qsizetype comma = server.indexOf(QLatin1Char(','));
    if (comma >= 0) {
        port = server.mid(comma + 1).trimmed();
        server = server.left(comma).trimmed();
    }
    // Both local aliases are mapped to localhost.
    if (server == QLatin1String(".") || server.compare(QLatin1String("(local)"), Qt::CaseInsensitive) == 0)
        server = QStringLiteral("localhost");
    // Each value goes through odbcValue so that a ";" inside it cannot end the attribute early; a
    // password p;w becomes PWD={p;w}.
    QStringList parts{QStringLiteral("Driver={FreeTDS}"), QStringLiteral("Server=") + odbcValue(server)};
    if (!port.isEmpty())
        parts << QStringLiteral("Port=") + odbcValue(port);
    const QString database = Value(pairs, {"Initial Catalog", "Database"});
    if (!database.isEmpty())
        parts << QStringLiteral("Database=") + odbcValue(database);
    // Unlike resolveServer, the bare key User is not accepted as an alias here.
    const QString user = Value(pairs, {"User ID", "UID"});
    if (!user.isEmpty())
        parts << QStringLiteral("UID=") + odbcValue(user);
    const QString password = Value(pairs, {"Password", "PWD"});
    if (!password.isEmpty())
        parts << QStringLiteral("PWD=") + odbcValue(password);
    target.driver = QStringLiteral("QODBC");
    target.databaseName = parts.join(QLatin1Char(';'));
    return target;
}
