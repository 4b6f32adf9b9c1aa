/*
 * Lists the backends the store tests run on, in a fixed order, and turns each into a connection
 * string. The two SQLite entries need nothing outside the test: one opens a plain file, and the
 * other goes through an ODBC driver library searched for in a few system folders. The three server
 * entries read their connection string from an environment variable. BackendConnStr returns an
 * empty string with the reason in why when a backend cannot be reached here, and ServersRequired
 * tells the caller whether that counts as a failure.
 */
#include "StoreBackends.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>

namespace {

// Only the server entries name a variable and set strictTypes.
const TBackend backends[] = {
    {"SqliteFile", "SQLITE", TBackend::Source::SqliteFile, nullptr, false},
    {"SqliteOdbc", "SQLITE", TBackend::Source::SqliteOdbc, nullptr, false},
    {"MariaDb", "MYSQL", TBackend::Source::Environment, "ZUVO_TEST_MYSQL_CONNSTR", true},
    {"MariaDbOdbc", "MYSQL", TBackend::Source::Environment, "ZUVO_TEST_MYSQL_ODBC_CONNSTR", true},
    {"PostgreSql", "POSTGRESQL", TBackend::Source::Environment, "ZUVO_TEST_PG_CONNSTR", true},
};

} // namespace

const TBackend* AllBackends(int* count)
{
    *count = static_cast<int>(std::size(backends));
    return backends;
}

bool ServersRequired()
{
    return qEnvironmentVariable("ZUVO_TEST_REQUIRE_SERVERS") == QLatin1String("1");
}

QString SqliteOdbcDriver()
{
    const QStringList folders{QStringLiteral("/usr/lib/x86_64-linux-gnu/odbc"),
                              QStringLiteral("/usr/lib/aarch64-linux-gnu/odbc"),
                              QStringLiteral("/usr/lib/odbc"), QStringLiteral("/usr/local/lib/odbc")};
    for (const QString& folder : folders) {
        const QString path = folder + QStringLiteral("/libsqlite3odbc.so");
        if (QFileInfo::exists(path))
            return path;
    }
    return {};
}

QString BackendConnStr(const TBackend& backend, const QString& folder, QString* why)
{
    switch (backend.source) {
    case TBackend::Source::SqliteFile:
        // A relative name; folder is not used for this source.
        return QStringLiteral("Provider=SQLite;Data Source=store.db");
    case TBackend::Source::SqliteOdbc: {
        const QString driver = SqliteOdbcDriver();
        if (driver.isEmpty()) {
            *why = QStringLiteral("the SQLite ODBC driver (package libsqliteodbc) is not installed");
            return {};
        }
        return QStringLiteral("Driver=%1;Database=%2;Timeout=10000")
            .arg(driver, QDir(folder).filePath(QStringLiteral("odbc.db")));
    }
    case TBackend::Source::Environment: {
        const QString connStr = qEnvironmentVariable(backend.envVar);
        if (connStr.isEmpty())
            *why = QStringLiteral("%1 is not set: start the server with scripts/db-*.sh start and export "
                                  "the lines of scripts/db-*.sh env")
                       .arg(QLatin1String(backend.envVar));
        return connStr;
    }
    }
    // Reached only for a source value outside the three enumerators.
    return {};
}
