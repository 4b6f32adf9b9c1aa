#pragma once
// The real databases the store tests run on: SQLite files (native and through the SQLite ODBC driver),
// and MariaDB and PostgreSQL servers on loopback (native, and MariaDB through its ODBC driver) named by
// the environment that scripts/db-mariadb.sh and scripts/db-postgres.sh print.

#include <QString>

#include <ostream>

struct TBackend
{
    enum class Source
    {
        SqliteFile,
        SqliteOdbc,
        Environment
    };

    const char* name;
    const char* dbType; // the DBTYPE of its dialect and the kind of its table scripts
    Source source;
    const char* envVar; // Environment only
    bool strictTypes;   // refuses values that do not fit the column (SQLite stores them)
};

inline void PrintTo(const TBackend& backend, std::ostream* os)
{
    *os << backend.name;
}

// Every backend, in a fixed order.
const TBackend* AllBackends(int* count);

// The connection string of a backend with its files in `folder`; empty with `why` set when the
// backend is not available here.
QString BackendConnStr(const TBackend& backend, const QString& folder, QString* why);

// ZUVO_TEST_REQUIRE_SERVERS is set: a missing backend is a failure, not a skip.
bool ServersRequired();

// The SQLite ODBC driver library, empty when it is not installed.
QString SqliteOdbcDriver();
