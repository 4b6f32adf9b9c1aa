/*
 * Runs one SQL statement directly through ODBC on the connection handle of an open Qt QODBC
 * database, binding positional values and reading the result rows back as QSqlRecords. Run
 * allocates its own statement handle, prepares the UTF-16 text and binds each value through
 * bindValue into buffers that live until execution. It then executes, optionally reports the row
 * count, and reads rows with readRows. readRows describes the columns once to fix each column's Qt
 * type through columnType, and readValue and readLong fetch each value with SQLGetData. Any
 * failure becomes a QSqlError through diagnostics, and the statement handle is freed on every
 * return path.
 */
#include "OdbcStatement.h"

#include <QDateTime>
#include <QSqlDriver>
#include <QSqlField>
#include <QStringList>

#include <sql.h>
#include <sqlext.h>

#include <array>
#include <cstring>
#include <vector>

// Wide texts pass between QString and ODBC by reinterpreting their 16-bit units, which only holds
// when SQLWCHAR has that size.
static_assert(sizeof(SQLWCHAR) == sizeof(char16_t),
              "the ODBC driver manager must use 16-bit wide characters");

namespace {

class StatementHandle
{
public:
    // Frees the statement on every return from Run, including the early error returns.
    ~StatementHandle()
    {
        if (handle != SQL_NULL_HSTMT)
            SQLFreeHandle(SQL_HANDLE_STMT, handle);
    }
    SQLHSTMT handle = SQL_NULL_HSTMT;
};

// The diagnostics of a handle in the form of Qt's driver: texts joined, the first native code. A
// state of class 08 (connection exception) makes it a connection error.
QSqlError diagnostics(SQLSMALLINT type, SQLHANDLE handle, const QString& what)
{
    QStringList texts;
    QString code;
    bool connectionError = false;
    // Reads diagnostic records 1 to 19, stopping at the first one missing. The state buffer holds
    // the five-character SQLSTATE plus its terminator.
    for (SQLSMALLINT i = 1; i < 20; ++i) {
        std::array<SQLWCHAR, 6> state{};
        std::array<SQLWCHAR, 1024> message{};
        SQLINTEGER native = 0;
        SQLSMALLINT length = 0;
        const SQLRETURN r = SQLGetDiagRecW(type, handle, i, state.data(), &native, message.data(),
                                           static_cast<SQLSMALLINT>(message.size()), &length);
        if (!SQL_SUCCEEDED(r))
            break;
        texts << QString::fromUtf16(reinterpret_cast<const char16_t*>(message.data()),
                                    qMin<qsizetype>(length, message.size() - 1));
        if (code.isEmpty())
            code = QString::number(native);
        connectionError = connectionError || (state[0] == u'0' && state[1] == u'8');
    }
    if (texts.isEmpty())
        texts << QStringLiteral("unknown ODBC error");
    // The error type tells callers whether the connection was lost or the statement failed.
    return QSqlError(QStringLiteral("QODBC: ") + what, texts.join(QLatin1Char(' ')),
                     connectionError ? QSqlError::ConnectionError : QSqlError::StatementError, code);
}

bool isNullValue(const QVariant& value)
{
    return !value.isValid() || value.isNull();
}

// Binds one value; `buffer` and `indicator` must stay in place until the statement has run.
SQLRETURN bindValue(SQLHSTMT statement, SQLUSMALLINT number, const QVariant& value, QByteArray& buffer,
                    SQLLEN& indicator)
{
    // A null value keeps its own type for binding but sends SQL_NULL_DATA. An invalid QVariant has
    // no matching case and is bound as text.
    const bool null = isNullValue(value);
    switch (value.metaType().id()) {
    case QMetaType::QByteArray: {
        buffer = value.toByteArray();
        indicator = null ? SQL_NULL_DATA : static_cast<SQLLEN>(buffer.size());
        // A column size of at least 1 is given even for an empty array, and more than 8000 bytes
        // switches to the long binary type.
        const SQLULEN size = static_cast<SQLULEN>(qMax<qsizetype>(buffer.size(), 1));
        return SQLBindParameter(statement, number, SQL_PARAM_INPUT, SQL_C_BINARY,
                                buffer.size() > 8000 ? SQL_LONGVARBINARY : SQL_VARBINARY, size, 0,
                                buffer.data(), static_cast<SQLLEN>(buffer.size()), &indicator);
    }
    case QMetaType::Bool:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong: {
        // All integer types, bool included, are sent as a signed 64-bit BIGINT held in buffer.
        const SQLBIGINT number64 = value.toLongLong();
        buffer = QByteArray(reinterpret_cast<const char*>(&number64), sizeof(number64));
        indicator = null ? SQL_NULL_DATA : 0;
        return SQLBindParameter(statement, number, SQL_PARAM_INPUT, SQL_C_SBIGINT, SQL_BIGINT, 0, 0,
                                buffer.data(), 0, &indicator);
    }
    case QMetaType::Float:
    case QMetaType::Double: {
        const double d = value.toDouble();
        buffer = QByteArray(reinterpret_cast<const char*>(&d), sizeof(d));
        indicator = null ? SQL_NULL_DATA : 0;
        return SQLBindParameter(statement, number, SQL_PARAM_INPUT, SQL_C_DOUBLE, SQL_DOUBLE, 0, 0,
                                buffer.data(), 0, &indicator);
    }
    case QMetaType::QDateTime:
    case QMetaType::QDate: {
        // A date is sent as midnight local time; a date-time is converted to local time before its
        // fields are copied.
        const QDateTime dt = value.metaType().id() == QMetaType::QDate ? value.toDate().startOfDay()
                                                                       : value.toDateTime().toLocalTime();
        TIMESTAMP_STRUCT ts{};
        ts.year = static_cast<SQLSMALLINT>(dt.date().year());
        ts.month = static_cast<SQLUSMALLINT>(dt.date().month());
        ts.day = static_cast<SQLUSMALLINT>(dt.date().day());
        ts.hour = static_cast<SQLUSMALLINT>(dt.time().hour());
        ts.minute = static_cast<SQLUSMALLINT>(dt.time().minute());
        ts.second = static_cast<SQLUSMALLINT>(dt.time().second());
        // ODBC fractions are nanoseconds, so 250 ms becomes 250000000.
        ts.fraction = static_cast<SQLUINTEGER>(dt.time().msec()) * 1000000u;
        buffer = QByteArray(reinterpret_cast<const char*>(&ts), sizeof(ts));
        indicator = null ? SQL_NULL_DATA : 0;
        const bool millis = ts.fraction != 0;
        // Column size 19 fits yyyy-mm-dd hh:mm:ss; with milliseconds it is 23, with 3 decimal
        // digits.
        return SQLBindParameter(statement, number, SQL_PARAM_INPUT, SQL_C_TYPE_TIMESTAMP, SQL_TYPE_TIMESTAMP,
                                millis ? 23 : 19, millis ? 3 : 0, buffer.data(), 0, &indicator);
    }
    default: {
        const QString text = value.toString();
        // The UTF-16 units are copied into buffer at two bytes each. The length is given in bytes
        // and the column size in characters, and more than 4000 characters selects the long text
        // type.
        buffer = QByteArray(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
        indicator = null ? SQL_NULL_DATA : static_cast<SQLLEN>(buffer.size());
        const SQLULEN chars = static_cast<SQLULEN>(qMax<qsizetype>(text.size(), 1));
        return SQLBindParameter(statement, number, SQL_PARAM_INPUT, SQL_C_WCHAR,
                                text.size() > 4000 ? SQL_WLONGVARCHAR : SQL_WVARCHAR, chars, 0, buffer.data(),
                                static_cast<SQLLEN>(buffer.size()), &indicator);
    }
    }
}

QMetaType columnType(SQLSMALLINT sqlType, SQLULEN size, SQLSMALLINT digits)
{
    switch (sqlType) {
    case SQL_BIT:
    case SQL_TINYINT:
    case SQL_SMALLINT:
    case SQL_INTEGER:
    case SQL_BIGINT:
        return QMetaType::fromType<qlonglong>();
    case SQL_DECIMAL:
    case SQL_NUMERIC:
        // A DECIMAL or NUMERIC with no scale and at most 18 digits fits a 64-bit integer. Others,
        // such as DECIMAL(10,2), are read as text so that no digits are lost.
        return digits == 0 && size <= 18 ? QMetaType::fromType<qlonglong>() : QMetaType::fromType<QString>();
    case SQL_REAL:
    case SQL_FLOAT:
    case SQL_DOUBLE:
        return QMetaType::fromType<double>();
    case SQL_TYPE_TIMESTAMP:
    case SQL_TIMESTAMP:
    case SQL_TYPE_DATE:
    case SQL_DATE:
        // Date columns are also read as timestamps.
        return QMetaType::fromType<QDateTime>();
    case SQL_BINARY:
    case SQL_VARBINARY:
    case SQL_LONGVARBINARY:
        return QMetaType::fromType<QByteArray>();
    default:
        // Every other type is read as text through readLong.
        return QMetaType::fromType<QString>();
    }
}

// Reads a text or binary column in pieces of any length.
bool readLong(SQLHSTMT statement, SQLUSMALLINT column, bool binary, QVariant& out)
{
    std::array<char, 16384> buffer{};
    // For text, two bytes of the buffer are left for the wide terminator the driver appends, so
    // each full piece carries 16382 bytes of data.
    const SQLLEN room = binary ? static_cast<SQLLEN>(buffer.size()) : static_cast<SQLLEN>(buffer.size() - 2);
    QByteArray bytes;
    for (;;) {
        SQLLEN indicator = 0;
        const SQLRETURN r = SQLGetData(statement, column, binary ? SQL_C_BINARY : SQL_C_WCHAR, buffer.data(),
                                       buffer.size(), &indicator);
        // SQL_NO_DATA means every piece has already been returned.
        if (r == SQL_NO_DATA)
            break;
        if (!SQL_SUCCEEDED(r))
            return false;
        if (indicator == SQL_NULL_DATA) {
            // NULL comes back as a null QVariant of the column's type, not as an empty value.
            out = QVariant(binary ? QMetaType::fromType<QByteArray>() : QMetaType::fromType<QString>());
            return true;
        }
        // A piece is partial when the driver reports truncation and the remaining length is
        // unknown or larger than what fitted. In that case exactly room bytes are kept and the
        // loop asks for the next piece; the last piece's indicator is its own length.
        const bool more = r == SQL_SUCCESS_WITH_INFO && (indicator == SQL_NO_TOTAL || indicator > room);
        bytes.append(buffer.data(), more ? room : indicator);
        if (!more)
            break;
    }
    if (binary)
        out = bytes;
    else
        // The units as they are: fromUtf16 would take a leading U+FEFF or U+FFFE for a byte-order mark.
        out = QString(reinterpret_cast<const QChar*>(bytes.constData()), bytes.size() / 2);
    return true;
}

bool readValue(SQLHSTMT statement, SQLUSMALLINT column, const QMetaType& type, QVariant& out)
{
    SQLLEN indicator = 0;
    switch (type.id()) {
    case QMetaType::LongLong: {
        SQLBIGINT v = 0;
        // Fixed-size types are read in one call, and the buffer length is not used for them.
        if (!SQL_SUCCEEDED(SQLGetData(statement, column, SQL_C_SBIGINT, &v, 0, &indicator)))
            return false;
        // NULL gives a null QVariant typed like the column.
        out = indicator == SQL_NULL_DATA ? QVariant(type) : QVariant(static_cast<qlonglong>(v));
        return true;
    }
    case QMetaType::Double: {
        double v = 0;
        if (!SQL_SUCCEEDED(SQLGetData(statement, column, SQL_C_DOUBLE, &v, 0, &indicator)))
            return false;
        out = indicator == SQL_NULL_DATA ? QVariant(type) : QVariant(v);
        return true;
    }
    case QMetaType::QDateTime: {
        TIMESTAMP_STRUCT ts{};
        if (!SQL_SUCCEEDED(SQLGetData(statement, column, SQL_C_TYPE_TIMESTAMP, &ts, sizeof(ts), &indicator)))
            return false;
        if (indicator == SQL_NULL_DATA) {
            out = QVariant(type);
        } else {
            // Nanosecond fractions are cut down to milliseconds, the finest unit QTime holds.
            out = QDateTime(QDate(ts.year, ts.month, ts.day),
                            QTime(ts.hour, ts.minute, ts.second, static_cast<int>(ts.fraction / 1000000u)));
        }
        return true;
    }
    case QMetaType::QByteArray:
        return readLong(statement, column, true, out);
    default:
        return readLong(statement, column, false, out);
    }
}

bool readRows(SQLHSTMT statement, QList<QSqlRecord>& rows, QSqlError* error)
{
    SQLSMALLINT columns = 0;
    if (!SQL_SUCCEEDED(SQLNumResultCols(statement, &columns))) {
        *error = diagnostics(SQL_HANDLE_STMT, statement, QStringLiteral("Unable to read the result"));
        return false;
    }
    // shape fixes each column's name and Qt type once, and every row starts as a copy of it.
    QSqlRecord shape;
    for (SQLUSMALLINT c = 1; c <= columns; ++c) {
        std::array<SQLWCHAR, 256> name{};
        SQLSMALLINT nameLength = 0;
        SQLSMALLINT sqlType = 0;
        SQLULEN size = 0;
        SQLSMALLINT digits = 0;
        SQLSMALLINT nullable = 0;
        if (!SQL_SUCCEEDED(SQLDescribeColW(statement, c, name.data(), static_cast<SQLSMALLINT>(name.size()),
                                           &nameLength, &sqlType, &size, &digits, &nullable))) {
            *error = diagnostics(SQL_HANDLE_STMT, statement, QStringLiteral("Unable to describe the result"));
            return false;
        }
        const QString fieldName = QString::fromUtf16(reinterpret_cast<const char16_t*>(name.data()),
                                                     qMin<qsizetype>(nameLength, name.size() - 1));
        shape.append(QSqlField(fieldName, columnType(sqlType, size, digits)));
    }
    for (;;) {
        const SQLRETURN r = SQLFetch(statement);
        if (r == SQL_NO_DATA)
            return true;
        if (!SQL_SUCCEEDED(r)) {
            *error = diagnostics(SQL_HANDLE_STMT, statement, QStringLiteral("Unable to fetch a row"));
            return false;
        }
        QSqlRecord row = shape;
        // Values are fetched left to right, column 1 first, each with the type taken from the
        // shape.
        for (int c = 0; c < columns; ++c) {
            QVariant value;
            if (!readValue(statement, static_cast<SQLUSMALLINT>(c + 1), shape.field(c).metaType(), value)) {
                *error = diagnostics(SQL_HANDLE_STMT, statement, QStringLiteral("Unable to read a value"));
                return false;
            }
            row.setValue(c, value);
        }
        // Rows are appended to whatever rows already holds; the list is not cleared.
        rows.append(row);
    }
}

} // namespace

bool TOdbcStatement::Run(const QSqlDatabase& db, const QString& sql, const QVariantList& values,
                         int* rowsAffected, QList<QSqlRecord>* rows, QSqlError* error)
{
    // Without a driver or a usable handle, the call fails with a connection error before anything
    // is allocated.
    const QVariant handle = db.driver() ? db.driver()->handle() : QVariant();
    // Qt hands the connection handle over as a "SQLHANDLE" (older releases) or a "void*".
    const bool isHandle = handle.isValid() && (qstrcmp(handle.typeName(), "SQLHANDLE") == 0 ||
                                               qstrcmp(handle.typeName(), "void*") == 0);
    if (!isHandle) {
        *error = QSqlError(QStringLiteral("QODBC: no connection handle"), {}, QSqlError::ConnectionError);
        return false;
    }
    // The QVariant holds the handle value itself; it is read out of the QVariant's storage and
    // used, never freed here.
    const SQLHDBC connection = *static_cast<const SQLHANDLE*>(handle.constData());
    StatementHandle statement;
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, connection, &statement.handle))) {
        *error = diagnostics(SQL_HANDLE_DBC, connection, QStringLiteral("Unable to allocate a statement"));
        return false;
    }
    // The statement text is copied because SQLPrepareW takes a non-const pointer; the length is
    // given in UTF-16 units.
    std::u16string text(reinterpret_cast<const char16_t*>(sql.utf16()), sql.size());
    if (!SQL_SUCCEEDED(SQLPrepareW(statement.handle, reinterpret_cast<SQLWCHAR*>(text.data()),
                                   static_cast<SQLINTEGER>(text.size())))) {
        *error =
            diagnostics(SQL_HANDLE_STMT, statement.handle, QStringLiteral("Unable to prepare statement"));
        return false;
    }
    // Both vectors are sized before binding and never resized, so the addresses handed to
    // SQLBindParameter stay valid until SQLExecute.
    std::vector<QByteArray> buffers(values.size());
    std::vector<SQLLEN> indicators(values.size());
    for (qsizetype i = 0; i < values.size(); ++i) {
        if (!SQL_SUCCEEDED(bindValue(statement.handle, static_cast<SQLUSMALLINT>(i + 1), values.at(i),
                                     buffers[i], indicators[i]))) {
            *error = diagnostics(SQL_HANDLE_STMT, statement.handle, QStringLiteral("Unable to bind value"));
            return false;
        }
    }
    const SQLRETURN r = SQLExecute(statement.handle);
    // SQL_NO_DATA, as for an update or delete that touches no row, counts as success.
    if (!SQL_SUCCEEDED(r) && r != SQL_NO_DATA) {
        *error =
            diagnostics(SQL_HANDLE_STMT, statement.handle, QStringLiteral("Unable to execute statement"));
        return false;
    }
    if (rowsAffected) {
        SQLLEN count = 0;
        *rowsAffected = SQL_SUCCEEDED(SQLRowCount(statement.handle, &count)) ? static_cast<int>(count) : -1;
    }
    if (rows)
        return readRows(statement.handle, *rows, error);
    return true;
}
