/*
 * Holds one named Qt database connection, tied to the thread that opened it, and runs store
 * statements on it. connect resolves the connection string, pre-creates a SQLite file, opens, and
 * for SQLite switches to WAL. exec and select pick a route per statement: ODBC statements with
 * values go through TOdbcStatement, statements without values run directly, SQLite selects without
 * values read the sqlite3 handle, and the rest are prepared (cached by text in exec). Failures
 * land in m_error through fail or failSql, and a lost connection is refused until connect runs
 * again.
 */
#include "StoreConnection.h"

#include "ConnectionString.h"
#include "Global.h"
#include "OdbcStatement.h"
#include "TextUtils.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QSqlDriver>
#include <QSqlQuery>
#include <QThread>

#include <sqlite3.h>

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <vector>

namespace {

// Each object needs its own name in Qt's process-wide list of connections; the atomic counter
// keeps names distinct across threads, the first being zuvo-store-1.
QString nextConnectionName()
{
    static std::atomic<quint64> counter{0};
    return QStringLiteral("zuvo-store-%1").arg(++counter);
}

} // namespace

TStoreConnection::TStoreConnection() : m_name(nextConnectionName()) {}

TStoreConnection::~TStoreConnection()
{
    disconnect();
}

// Passing false looks the connection up without opening it; before connect or after disconnect an
// invalid database comes back.
QSqlDatabase TStoreConnection::database() const
{
    if (m_driver.isEmpty())
        return {};
    return QSqlDatabase::database(m_name, false);
}

// Returns false so that callers can end with return fail(...); the text replaces any earlier
// error.
bool TStoreConnection::fail(const QString& text, bool connectionLost)
{
    m_error.text = text;
    m_error.connectionLost = connectionLost;
    return false;
}

bool TStoreConnection::failSql(const QSqlError& error)
{
    // TStoreError::FromSql decides from the driver name and the error whether the connection
    // counts as lost.
    m_error = TStoreError::FromSql(m_driver, error);
    if (m_error.connectionLost) {
        // Marked closed so that the next connect check reconnects instead of reusing a dead session.
        m_lost = true;
        // The prepared queries belong to the session being closed, so they go before close.
        m_prepared.clear();
        QSqlDatabase db = database();
        if (db.isValid())
            db.close();
    }
    return false;
}

// Checked in this order: not connected and lost are reported as lost connections, while a call
// from another thread is an ordinary error, because a Qt connection may be used only on the thread
// that made it.
bool TStoreConnection::ownedByCaller()
{
    if (m_driver.isEmpty())
        return fail(QStringLiteral("the store is not connected"), true);
    if (QThread::currentThread() != m_owner)
        return fail(QStringLiteral("the store connection is used by a thread that did not open it"));
    if (m_lost)
        return fail(QStringLiteral("the store connection was lost"), true);
    return true;
}

namespace {

// SQLite makes a new database file with mode 0644 whatever the process's umask. Made here first, the
// file follows the umask like every other file the programs create (the group's 0660 where they set
// 0007, so that the service of the group can write a store a desktop user created), and SQLite gives
// its -wal and -shm files the same mode.
void createSqliteFile(const TStoreTarget& target)
{
    const QString& name = target.databaseName;
    // Names starting with ':' such as ":memory:", file: URIs and read-only opens are left to
    // SQLite.
    if (name.isEmpty() || name.startsWith(QLatin1Char(':')) || name.startsWith(QLatin1String("file:")) ||
        target.connectOptions.contains(QLatin1String("QSQLITE_OPEN_READONLY")))
        return;
    // O_EXCL leaves an existing file untouched, and the umask reduces the 0666 mode; a failure is
    // ignored, and SQLite then creates the file itself.
    const int fd = ::open(QFile::encodeName(name).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0)
        ::close(fd);
}

} // namespace

bool TStoreConnection::connect(const QString& connStr, const QString& appPath)
{
    // Any earlier connection is torn down and the last error cleared before the new target is
    // tried.
    disconnect();
    m_error = {};
    // An empty appPath falls back to the global application path, or to an empty folder when there
    // is no Global.
    const QString folder = !appPath.isEmpty() ? appPath : (Global ? Global->AppPath : QString());
    const TStoreTarget target = TConnectionString::Resolve(connStr, folder);
    // Errors before the driver is registered are reported as lost connections, like a failed open.
    if (!target.error.isEmpty())
        return fail(target.error, true);
    if (!QSqlDatabase::isDriverAvailable(target.driver))
        return fail(QStringLiteral("the Qt database driver %1 is not installed").arg(target.driver), true);

    // Set before addDatabase so that the disconnect after a failure removes the registered name.
    m_driver = target.driver;
    m_owner = QThread::currentThread();
    m_lost = false;
    if (m_driver == QLatin1String("QSQLITE"))
        createSqliteFile(target);
    {
        // The braces end this QSqlDatabase copy before disconnect can call removeDatabase, which
        // expects no copies to remain.
        QSqlDatabase db = QSqlDatabase::addDatabase(target.driver, m_name);
        db.setDatabaseName(target.databaseName);
        if (!target.host.isEmpty())
            db.setHostName(target.host);
        if (target.port > 0)
            db.setPort(target.port);
        if (!target.userName.isEmpty())
            db.setUserName(target.userName);
        if (!target.password.isEmpty())
            db.setPassword(target.password);
        db.setConnectOptions(target.connectOptions);
        // A failed open always counts as a lost connection, whatever error the driver gives.
        if (!db.open()) {
            m_error = TStoreError::FromSql(m_driver, db.lastError());
            m_error.connectionLost = true;
        }
    }
    if (m_error.isSet() || (m_driver == QLatin1String("QSQLITE") && !prepareSqlite())) {
        // The error is copied out around disconnect, so the caller still sees why connect failed
        // once the connection is gone.
        const TStoreError error = m_error;
        disconnect();
        m_error = error;
        return false;
    }
    return true;
}

bool TStoreConnection::prepareSqlite()
{
    // The business's programs insert rows while the engine selects and updates: readers must not
    // block the writer, and a writer waits for a lock instead of failing at once.
    QSqlDatabase db = database();
    QSqlQuery query(db);
    if (!query.exec(QStringLiteral("PRAGMA journal_mode=WAL")) ||
        !query.exec(QStringLiteral("PRAGMA synchronous=NORMAL"))) {
        m_error = TStoreError::FromSql(m_driver, query.lastError());
        m_error.connectionLost = true;
        return false;
    }
    return true;
}

// The calling thread is not checked; ownedByCaller may still refuse a call that finds this true.
bool TStoreConnection::isConnected() const
{
    if (m_driver.isEmpty() || m_lost)
        return false;
    const QSqlDatabase db = database();
    return db.isValid() && db.isOpen();
}

void TStoreConnection::disconnect()
{
    // Without a driver nothing is registered, so a second disconnect, such as the destructor's,
    // does nothing.
    if (m_driver.isEmpty())
        return;
    // The prepared statements belong to the connection and go before it.
    m_prepared.clear();
    {
        QSqlDatabase db = database();
        if (db.isValid())
            db.close();
    }
    QSqlDatabase::removeDatabase(m_name);
    m_driver.clear();
    m_owner = nullptr;
    m_lost = false;
}

QVariant TStoreConnection::bindable(const QVariant& value) const
{
    // Null and invalid values pass unchanged, so a NULL stays NULL; only strings and, on SQLite,
    // date-times are changed.
    if (!value.isValid() || value.isNull())
        return value;
    switch (value.metaType().id()) {
    case QMetaType::QString: {
        // PostgreSQL refuses NUL characters and C-string drivers would cut the text there.
        QString text = value.toString();
        // Every NUL character is removed, so "a", NUL, "b" binds as "ab".
        if (text.contains(QChar(0)))
            text.remove(QChar(0));
        return text;
    }
    case QMetaType::QDateTime:
        if (m_driver == QLatin1String("QSQLITE")) {
            // The same text form that datetime('now','localtime') writes, so that dates compare as text.
            const QDateTime dt = value.toDateTime().toLocalTime();
            // The time is made local, and milliseconds are added only when non-zero, so a
            // whole-second time matches the seconds-only text of datetime('now','localtime').
            return dt.toString(dt.time().msec() ? QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")
                                                : QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        }
        return value;
    default:
        return value;
    }
}

QVariantList TStoreConnection::bindableValues(const TSqlStatement& statement) const
{
    QVariantList values;
    values.reserve(statement.values.size());
    for (const QVariant& value : statement.values)
        values << bindable(value);
    return values;
}

// Statements without values still go through Qt's driver, as nothing is bound.
bool TStoreConnection::usesOwnOdbcBinding(const TSqlStatement& statement) const
{
    // Qt's ODBC driver counts the terminating zero of a bound text (see OdbcStatement.h).
    return m_driver == QLatin1String("QODBC") && !statement.values.isEmpty();
}

bool TStoreConnection::exec(const TSqlStatement& statement, int* rowsAffected)
{
    if (!ownedByCaller())
        return false;
    // Text that is only whitespace is refused before it reaches any driver.
    if (statement.sql.trimmed().isEmpty())
        return fail(QStringLiteral("empty statement"));
    if (usesOwnOdbcBinding(statement)) {
        QSqlError error;
        if (!TOdbcStatement::Run(database(), statement.sql, bindableValues(statement), rowsAffected, nullptr,
                                 &error))
            return failSql(error);
        m_error = {};
        return true;
    }
    // Without values nothing is cached: the text runs once through a fresh query.
    if (statement.values.isEmpty()) {
        QSqlQuery query(database());
        if (!query.exec(statement.sql))
            return failSql(query.lastError());
        if (rowsAffected)
            *rowsAffected = query.numRowsAffected();
        m_error = {};
        return true;
    }
    // Statements with values are prepared once per connection: the engine runs the same few updates
    // over and over.
    auto cached = m_prepared.find(statement.sql);
    if (cached == m_prepared.end()) {
        // At PreparedLimit entries the whole cache is dropped, not one entry, and statements are
        // prepared again as they come.
        if (m_prepared.size() >= PreparedLimit)
            m_prepared.clear();
        QSqlQuery query(database());
        if (!query.prepare(statement.sql))
            return failSql(query.lastError());
        cached = m_prepared.insert(statement.sql, query);
    }
    QSqlQuery& query = cached.value();
    const QVariantList values = bindableValues(statement);
    // Values bind by position and replace those of the previous run of the same cached query.
    for (qsizetype i = 0; i < values.size(); ++i)
        query.bindValue(static_cast<int>(i), values[i]);
    const bool ok = query.exec();
    if (!ok) {
        // The error is copied before erase because query refers into the entry being erased. The
        // erase also comes before failSql, which may clear the whole cache and would leave the
        // iterator dangling.
        const QSqlError error = query.lastError();
        m_prepared.erase(cached);
        return failSql(error);
    }
    if (rowsAffected)
        *rowsAffected = query.numRowsAffected();
    // finish releases the result but keeps the prepared statement for the next run.
    query.finish();
    m_error = {};
    return true;
}

bool TStoreConnection::transaction()
{
    if (!ownedByCaller())
        return false;
    QSqlDatabase db = database();
    // A driver without transactions reports success for begin and commit, so callers need not
    // check the feature.
    if (!db.driver()->hasFeature(QSqlDriver::Transactions))
        return true; // each statement stands on its own
    if (!db.transaction())
        return failSql(db.lastError());
    m_error = {};
    return true;
}

bool TStoreConnection::commit()
{
    if (!ownedByCaller())
        return false;
    QSqlDatabase db = database();
    if (!db.driver()->hasFeature(QSqlDriver::Transactions))
        return true;
    if (!db.commit())
        return failSql(db.lastError());
    m_error = {};
    return true;
}

void TStoreConnection::rollback()
{
    // Rollback reports nothing: it does nothing when the connection is missing, lost or owned by
    // another thread, and its own failure is ignored.
    if (m_driver.isEmpty() || m_lost || QThread::currentThread() != m_owner)
        return;
    QSqlDatabase db = database();
    if (db.driver()->hasFeature(QSqlDriver::Transactions))
        db.rollback();
}

bool TStoreConnection::exec(const QString& sql)
{
    return exec(TSqlStatement{sql, {}});
}

bool TStoreConnection::select(const TSqlStatement& statement, QList<TStoreRecord>& rows)
{
    // Cleared first, so every failure leaves rows empty.
    rows.clear();
    if (!ownedByCaller())
        return false;
    if (usesOwnOdbcBinding(statement)) {
        QSqlError error;
        QList<QSqlRecord> records;
        if (!TOdbcStatement::Run(database(), statement.sql, bindableValues(statement), nullptr, &records,
                                 &error))
            return failSql(error);
        for (const QSqlRecord& record : records)
            rows.append(TStoreRecord(record));
        m_error = {};
        return true;
    }
    // SQLite statements with values go through Qt's prepared query below.
    if (m_driver == QLatin1String("QSQLITE") && statement.values.isEmpty())
        return selectSqlite(statement.sql, rows);
    QSqlQuery query(database());
    // Each row is read once in order, so the driver need not keep earlier rows.
    query.setForwardOnly(true);
    bool ok = false;
    if (statement.values.isEmpty()) {
        ok = query.exec(statement.sql);
    } else if (query.prepare(statement.sql)) {
        for (const QVariant& value : bindableValues(statement))
            query.addBindValue(value);
        ok = query.exec();
    }
    if (!ok)
        return failSql(query.lastError());
    // The column names once, shared by the rows; per row only its values.
    const QSqlRecord shape = query.record();
    // Column names come from the result's record once; every row shares the list and holds only
    // its values, in column order.
    auto columns = std::make_shared<QStringList>();
    for (int i = 0; i < shape.count(); ++i)
        columns->append(shape.fieldName(i));
    const std::shared_ptr<const QStringList> shared = std::move(columns);
    const int count = static_cast<int>(shared->size());
    while (query.next()) {
        QVariantList values;
        values.reserve(count);
        for (int i = 0; i < count; ++i)
            values.append(query.value(i));
        rows.append(TStoreRecord(shared, std::move(values)));
    }
    // An error met while fetching rows discards what was read and fails the select.
    if (query.lastError().isValid()) {
        rows.clear();
        return failSql(query.lastError());
    }
    m_error = {};
    return true;
}

bool TStoreConnection::selectSqlite(const QString& sql, QList<TStoreRecord>& rows)
{
    // Straight from the SQLite handle under Qt's connection: Qt's driver reads every text as UTF-16, which
    // SQLite converts value by value, and keeps each row twice; the batch select reads hundreds of rows
    // on every pass. The values are those Qt's driver gives, a NULL being an empty value.
    const QVariant handle = database().driver()->handle();
    // Qt hands out the handle as a QVariant; the type name is checked before the sqlite3 pointer
    // is taken, and any other content gives null.
    sqlite3* db = handle.isValid() && qstrcmp(handle.typeName(), "sqlite3*") == 0
                      ? *static_cast<sqlite3* const*>(handle.constData())
                      : nullptr;
    if (!db)
        return fail(QStringLiteral("the SQLite connection has no handle"));
    const QByteArray text = sql.toUtf8();
    sqlite3_stmt* stmt = nullptr;
    // Shared exit for SQLite errors: it takes the message, finalizes the statement, clears rows
    // and passes the code to failSql as the native error code.
    const auto sqliteError = [&](int code) {
        const QString message = QString::fromUtf8(sqlite3_errmsg(db));
        if (stmt)
            sqlite3_finalize(stmt);
        rows.clear();
        return failSql(QSqlError(QStringLiteral("Unable to execute statement"), message,
                                 QSqlError::StatementError, QString::number(code)));
    };
    // The byte length is passed, so the text needs no terminating zero; sqlite3_prepare_v2
    // compiles only the first statement of sql.
    int rc = sqlite3_prepare_v2(db, text.constData(), static_cast<int>(text.size()), &stmt, nullptr);
    if (rc != SQLITE_OK)
        return sqliteError(rc);
    const int count = sqlite3_column_count(stmt);
    auto columns = std::make_shared<QStringList>();
    for (int i = 0; i < count; ++i)
        columns->append(QString::fromUtf8(sqlite3_column_name(stmt, i)));
    const std::shared_ptr<const QStringList> shared = std::move(columns);
    // A text equal to the one above it in its column shares that one's string: waiting rows come in runs
    // of equal contents and dates.
    std::vector<QByteArray> lastText(static_cast<size_t>(count));
    // Per column, the bytes and the value of the last text read; an invalid value means no text
    // yet.
    std::vector<QVariant> lastValue(static_cast<size_t>(count));
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        QVariantList values;
        values.reserve(count);
        for (int i = 0; i < count; ++i) {
            // Integers become qlonglong, floats double, blobs QByteArray and NULL an invalid
            // QVariant; the default branch takes text.
            switch (sqlite3_column_type(stmt, i)) {
            case SQLITE_INTEGER:
                values.append(QVariant(static_cast<qlonglong>(sqlite3_column_int64(stmt, i))));
                break;
            case SQLITE_FLOAT:
                values.append(QVariant(sqlite3_column_double(stmt, i)));
                break;
            case SQLITE_BLOB: {
                const void* data = sqlite3_column_blob(stmt, i);
                values.append(
                    QVariant(QByteArray(static_cast<const char*>(data), sqlite3_column_bytes(stmt, i))));
                break;
            }
            case SQLITE_NULL:
                values.append(QVariant());
                break;
            default: {
                const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(stmt, i));
                const int size = sqlite3_column_bytes(stmt, i);
                QByteArray& last = lastText[static_cast<size_t>(i)];
                QVariant& value = lastValue[static_cast<size_t>(i)];
                // When rows repeat a column's text, only the first decodes it and the rest copy
                // its QVariant, which shares the string; a different length skips the byte
                // comparison.
                if (!value.isValid() || last.size() != size ||
                    std::memcmp(last.constData(), data, size) != 0) {
                    last = QByteArray(data, size);
                    // As stored: a leading U+FEFF is part of the text, not a byte-order mark.
                    value = QVariant(TextFromUtf8(QByteArrayView(data, size)));
                }
                values.append(value);
                break;
            }
            }
        }
        rows.append(TStoreRecord(shared, std::move(values)));
    }
    // Any ending other than SQLITE_DONE, such as a busy database, fails the select and drops the
    // rows read.
    if (rc != SQLITE_DONE)
        return sqliteError(rc);
    sqlite3_finalize(stmt);
    m_error = {};
    return true;
}

bool TStoreConnection::insertRow(TMessageKind kind, const TFieldValues& fields)
{
    const TSqlStatement statement = TSqlDialect::receiveInsert(kind, fields);
    if (statement.sql.isEmpty()) {
        // The connection and thread checks come first, so a disconnected or foreign-thread call
        // reports that rather than the column problem.
        if (!ownedByCaller())
            return false;
        return fail(QStringLiteral("no column, or a column name that is not a plain identifier, for ") +
                    TSqlDialect::ReceiveTable(kind));
    }
    return exec(statement);
}

namespace {

// Falls back to the number when the system has no entry for the ID; groupName does the same for
// groups.
QString userName(uid_t uid)
{
    const passwd* p = ::getpwuid(uid);
    return p ? QString::fromLocal8Bit(p->pw_name) : QString::number(uid);
}

QString groupName(gid_t gid)
{
    const group* g = ::getgrgid(gid);
    return g ? QString::fromLocal8Bit(g->gr_name) : QString::number(gid);
}

} // namespace

QString StoreFileNote(TStoreConnection& conn)
{
    // Only SQLite stores are files; other drivers give an empty note.
    if (conn.driverName() != QLatin1String("QSQLITE"))
        return {};
    const QString path = QFileInfo(conn.database().databaseName()).absoluteFilePath();
    struct stat st = {};
    // When the file cannot be examined, only its path is reported.
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return QStringLiteral(" 文件:") + path;
    // The mode keeps the permission, setuid, setgid and sticky bits as four octal digits such as
    // 0660, and the last field names the effective user the process runs as.
    return QStringLiteral(" 文件:%1 属主:%2:%3 权限:%4 引擎用户:%5")
        .arg(path, userName(st.st_uid), groupName(st.st_gid),
             QStringLiteral("%1").arg(st.st_mode & 07777, 4, 8, QLatin1Char('0')), userName(::geteuid()));
}
