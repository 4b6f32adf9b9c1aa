/*
 * Runs a filtered search over the send records in pages ordered by ID, serves it to a grid through
 * a table model that reads more pages as the view scrolls, and exports every row of a search to a
 * workbook or CSV. TRecordSearch connects, counts with a rewritten copy of the filter's statement,
 * learns the store's dialect from the live driver, then reads each page after the last ID it saw.
 * TRecordModel owns one TRecordSearch per search and drops it on failure or Clear, which is what
 * HasResult tests. Both exports drive a fresh TRecordSearch through forEachRow and format cells
 * with CellText, so the grid and the files show the same text.
 */
#include "RecordSearch.h"

#include "DesktopHelpers.h"
#include "Global.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDriver>
#include <QTextStream>

#include <xlsxwriter.h>

// Eight columns in display order; between SMS and MMS only the content column's caption and field
// and the Flag caption differ. The three dates set `date` and Flag sets `flag`, which CellText and
// the workbook export use to choose the formatting.
QList<TRecordColumn> RecordColumns(TMessageKind kind)
{
    const bool sms = kind == TMessageKind::Sms;
    return {
        {QStringLiteral("编号"), QStringLiteral("ID")},
        {QStringLiteral("手机号码"), QStringLiteral("Phone")},
        {sms ? QStringLiteral("内容") : QStringLiteral("标题"),
         sms ? QStringLiteral("sContent") : QStringLiteral("sTitle")},
        {QStringLiteral("发送时间"), QStringLiteral("SendDate"), false, true},
        {QStringLiteral("创建时间"), QStringLiteral("CreateDate"), false, true},
        {QStringLiteral("定时时间"), QStringLiteral("DelayDate"), false, true},
        {sms ? QStringLiteral("标志") : QStringLiteral("状态"), QStringLiteral("Flag"), true},
        {QStringLiteral("状态"), QStringLiteral("Status")},
    };
}

QString FlagText(const QVariant& flag)
{
    // A NULL, an empty or a blank value all fall through to "未发送"; " 2 " trims to "2" and gives
    // "失败".
    const QString text = flag.isNull() ? QString() : flag.toString().trimmed();
    if (text == QLatin1String("1"))
        return QStringLiteral("成功");
    if (text == QLatin1String("2"))
        return QStringLiteral("失败");
    return QStringLiteral("未发送");
}

QString CellText(const TStoreRecord& row, const TRecordColumn& column)
{
    if (column.flag)
        return FlagText(row.value(column.field));
    // A date that does not convert is shown as its raw text rather than dropped.
    if (column.date) {
        const QDateTime at = row.dateTime(column.field);
        return at.isValid() ? at.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) : row.text(column.field);
    }
    return row.text(column.field);
}

TSqlDialect StoreDialect(const TStoreConnection& conn, const QString& dbType)
{
    const QSqlDatabase db = conn.database();
    if (db.isValid() && db.driver()) {
        switch (db.driver()->dbmsType()) {
        case QSqlDriver::SQLite:
            return TSqlDialect(TSqlDialect::Kind::Sqlite);
        case QSqlDriver::MySqlServer:
            return TSqlDialect(TSqlDialect::Kind::MySql);
        case QSqlDriver::PostgreSQL:
            return TSqlDialect(TSqlDialect::Kind::PostgreSql);
        case QSqlDriver::Oracle:
            return TSqlDialect(TSqlDialect::Kind::Oracle);
        // Sybase shares the MsSql dialect, so it pages with the Top form.
        case QSqlDriver::MSSqlServer:
        case QSqlDriver::Sybase:
            return TSqlDialect(TSqlDialect::Kind::MsSql);
        default:
            break;
        }
    }
    // An ODBC source the driver cannot name (Access among them).
    return TSqlDialect::FromDbType(dbType);
}

TRecordSearch::TRecordSearch(const TGlobal& settings, const TRecordFilter& filter)
    : m_settings(settings), m_filter(filter)
{
}

// Relies on filter.build() beginning with "select *": exactly those eight characters are replaced
// and the rest of the statement is kept, so the count covers the same rows the pages will read.
TSqlStatement TRecordSearch::CountStatement(const TRecordFilter& filter)
{
    TSqlStatement statement = filter.build();
    statement.sql.replace(0, QStringLiteral("select *").size(), QStringLiteral("select count(*) as Cnt"));
    return statement;
}

// Example with afterId 400 and pageSize 200: MySQL, SQLite and PostgreSQL get "... and ID>400
// ORDER BY ID Limit 200"; Oracle wraps the ordered query and applies ROWNUM<=200 outside it, since
// ROWNUM is assigned before ORDER BY within one query; MsSql and Access turn the head into "select
// Top 200 *" and append the order.
TSqlStatement TRecordSearch::PageStatement(TSqlDialect::Kind dialect, const TRecordFilter& filter,
                                           qint64 afterId, int pageSize)
{
    TSqlStatement statement = filter.build();
    // Keyset paging: the next rows by ID, so that a page costs the same deep in a large table.
    statement.sql += QStringLiteral(" and ID>") + QString::number(afterId);
    const QString n = QString::number(pageSize);
    switch (dialect) {
    case TSqlDialect::Kind::MySql:
    case TSqlDialect::Kind::Sqlite:
    case TSqlDialect::Kind::PostgreSql:
        statement.sql += QStringLiteral(" ORDER BY ID Limit ") + n;
        break;
    case TSqlDialect::Kind::Oracle:
        statement.sql = QStringLiteral("Select * from (") + statement.sql +
                        QStringLiteral(" ORDER BY ID) WHERE ROWNUM<=") + n;
        break;
    case TSqlDialect::Kind::MsSql:
    case TSqlDialect::Kind::Access:
        statement.sql.replace(0, QStringLiteral("select *").size(),
                              QStringLiteral("select Top ") + n + QStringLiteral(" *"));
        statement.sql += QStringLiteral(" ORDER BY ID");
        break;
    }
    return statement;
}

// A failed count query and one that returns no row both fail with the connection's last error. The
// dialect is taken only after connecting, because it asks the connected driver.
bool TRecordSearch::Open()
{
    if (!m_conn.connect(m_settings.ConnStr, m_settings.AppPath)) {
        m_error = m_conn.lastError().text;
        return false;
    }
    QList<TStoreRecord> rows;
    if (!m_conn.select(CountStatement(m_filter), rows) || rows.isEmpty()) {
        m_error = m_conn.lastError().text;
        return false;
    }
    m_count = rows.first().integer(QStringLiteral("Cnt"));
    m_dialect = StoreDialect(m_conn, m_settings.DBTYPE);
    return true;
}

// The cursor m_lastId moves to the last row's ID, so the next call continues after it; an empty
// page leaves it, and later calls keep returning empty. This depends on the rows arriving in
// ascending ID order, which every PageStatement form asks for.
bool TRecordSearch::FetchPage(int pageSize, QList<TStoreRecord>& rows)
{
    rows.clear();
    if (!m_conn.select(PageStatement(m_dialect.kind(), m_filter, m_lastId, pageSize), rows)) {
        m_error = m_conn.lastError().text;
        return false;
    }
    if (!rows.isEmpty())
        m_lastId = rows.last().integer(QStringLiteral("ID"));
    return true;
}

TRecordModel::TRecordModel(TMessageKind kind, QObject* parent)
    : QAbstractTableModel(parent), m_columns(RecordColumns(kind))
{
}

bool TRecordModel::Search(const TGlobal& settings, const TRecordFilter& filter, QString* error)
{
    // Everything happens between beginResetModel and endResetModel, so attached views see one
    // reset whether the search succeeds or not.
    beginResetModel();
    m_rows.clear();
    m_pageError.clear();
    m_filter = filter;
    m_search = std::make_unique<TRecordSearch>(settings, filter);
    // The count and the first screen at once: a search whose pages the store refuses fails here.
    QList<TStoreRecord> page;
    // Example: 150 matching rows give a first page of 150, below PageSize 200, so the model is at
    // its end at once; exactly 200 leave it open, and the next fetchMore reads an empty page and
    // closes it.
    const bool ok = m_search->Open() && m_search->FetchPage(PageSize, page);
    if (ok) {
        m_rows = page;
        m_atEnd = page.size() < PageSize;
    } else {
        if (error)
            *error = m_search->Error();
        // Dropping the search makes HasResult false and TotalCount 0 until the next successful
        // search.
        m_search.reset();
        m_atEnd = true;
    }
    endResetModel();
    return ok;
}

void TRecordModel::Clear()
{
    beginResetModel();
    m_rows.clear();
    m_pageError.clear();
    m_search.reset();
    m_atEnd = true;
    endResetModel();
}

int TRecordModel::rowCount(const QModelIndex& parent) const
{
    // A flat table: only the invisible root has rows and columns.
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

int TRecordModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_columns.size());
}

QVariant TRecordModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || role != Qt::DisplayRole)
        return {};
    return CellText(m_rows.at(index.row()), m_columns.at(index.column()));
}

QVariant TRecordModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return {};
    if (orientation == Qt::Horizontal)
        return m_columns.value(section).caption;
    // Rows are numbered from 1 on the vertical header; value() gives an empty caption for a
    // section past the last column.
    return section + 1;
}

bool TRecordModel::canFetchMore(const QModelIndex& parent) const
{
    return !parent.isValid() && !m_atEnd;
}

// The view calls this as it nears the bottom while canFetchMore holds.
void TRecordModel::fetchMore(const QModelIndex& parent)
{
    if (parent.isValid() || m_atEnd || !m_search)
        return;
    QList<TStoreRecord> page;
    // A failed page closes the search for further reads, so pageFailed is emitted at most once per
    // search and the rows already shown stay.
    if (!m_search->FetchPage(PageSize, page)) {
        m_atEnd = true;
        m_pageError = m_search->Error();
        emit pageFailed(m_pageError);
        return;
    }
    if (page.size() < PageSize)
        m_atEnd = true;
    // An empty page, which follows a page that was exactly full, only marks the end.
    if (page.isEmpty())
        return;
    // Example: with 200 rows shown, a page of 200 inserts rows 200 to 399.
    beginInsertRows({}, static_cast<int>(m_rows.size()), static_cast<int>(m_rows.size() + page.size() - 1));
    m_rows.append(page);
    endInsertRows();
}

namespace {

// The rows of a search in pages, handed to `write`; false from `write` stops. The error text, or empty.
QString forEachRow(const TGlobal& settings, const TRecordFilter& filter, qint64* total,
                   const std::function<bool(const TStoreRecord&)>& write)
{
    // Pages of 1000 are read until one comes back empty, so the last read is always an empty page;
    // a failed page stops with the database error, a false from `write` with "已取消".
    TRecordSearch search(settings, filter);
    if (!search.Open())
        return search.Error();
    if (total)
        *total = search.Count();
    QList<TStoreRecord> page;
    do {
        if (!search.FetchPage(1000, page))
            return search.Error();
        for (const TStoreRecord& row : std::as_const(page))
            if (!write(row))
                return QStringLiteral("已取消");
    } while (!page.isEmpty());
    return {};
}

} // namespace

QString ExportRecordsXlsx(const TGlobal& settings, const TRecordFilter& filter, const QString& sheetName,
                          const QString& path, const TExportProgress& progress, const QList<int>& order)
{
    const QList<TRecordColumn> all = RecordColumns(filter.kind);
    QList<TRecordColumn> columns;
    // Out-of-range indexes are dropped and duplicates kept; e.g. order {2, 0, 99} writes the
    // content or title column, then 编号. When nothing valid remains, all columns are written in
    // their own order.
    for (const int i : order)
        if (i >= 0 && i < all.size())
            columns.append(all[i]);
    if (columns.isEmpty())
        columns = all;
    // Written beside the target under another name and renamed when complete.
    const QString part = path + QStringLiteral(".part");
    // A part file left by an earlier export is removed first so the new workbook starts from
    // nothing.
    QFile::remove(part);
    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE; // rows go to disk as they are written
    const QByteArray partName = QFile::encodeName(part);
    lxw_workbook* workbook = workbook_new_opt(partName.constData(), &options);
    if (!workbook)
        return QStringLiteral("无法创建文件 ") + part;
    // Worksheet names are limited to 31 characters, so a longer sheet name is cut.
    lxw_worksheet* sheet = workbook_add_worksheet(workbook, sheetName.left(31).toUtf8().constData());
    lxw_format* dateFormat = workbook_add_format(workbook);
    format_set_num_format(dateFormat, "yyyy-mm-dd hh:mm:ss");
    lxw_format* bold = workbook_add_format(workbook);
    format_set_bold(bold);
    for (int c = 0; c < columns.size(); ++c)
        worksheet_write_string(sheet, 0, static_cast<lxw_col_t>(c), columns[c].caption.toUtf8().constData(),
                               bold);
    // Every written column gets width 18; the column list is never empty here, so the last index
    // is at least 0.
    worksheet_set_column(sheet, 0, static_cast<lxw_col_t>(columns.size() - 1), 18, nullptr);

    qint64 total = 0;
    lxw_row_t r = 0;
    // Row 0 holds the bold captions; r is raised before each row is written, so data starts at row
    // 1 and r always equals the data rows written so far.
    const QString error = forEachRow(settings, filter, &total, [&](const TStoreRecord& row) {
        ++r;
        for (int c = 0; c < columns.size(); ++c) {
            const TRecordColumn& column = columns[c];
            const auto col = static_cast<lxw_col_t>(c);
            // The ID is written as a number so it sorts numerically in the sheet.
            if (column.field == QLatin1String("ID")) {
                worksheet_write_number(sheet, r, col, static_cast<double>(row.integer(column.field)),
                                       nullptr);
            } else if (column.date && row.dateTime(column.field).isValid()) {
                const QDateTime at = row.dateTime(column.field);
                // Milliseconds become fractional seconds; e.g. 12:30:05.250 gives second 5.25.
                lxw_datetime dt{at.date().year(),   at.date().month(),
                                at.date().day(),    at.time().hour(),
                                at.time().minute(), at.time().second() + at.time().msec() / 1000.0};
                worksheet_write_datetime(sheet, r, col, &dt, dateFormat);
            } else {
                // Other cells go through CellText; empty text leaves the cell blank rather than
                // writing an empty string.
                const QString text = CellText(row, column);
                if (!text.isEmpty())
                    worksheet_write_string(sheet, r, col, text.toUtf8().constData(), nullptr);
            }
        }
        // Progress is reported every 500 rows, e.g. at 500 and 1000 of a total of 1200; a false
        // from it stops the rows through forEachRow.
        return !progress || r % 500 != 0 || progress(r, total);
    });
    // The workbook is closed even after an error so its handle is released before the part file is
    // removed; the search error is reported in preference to a close error.
    const lxw_error closed = workbook_close(workbook);
    if (!error.isEmpty() || closed != LXW_NO_ERROR) {
        QFile::remove(part);
        return !error.isEmpty() ? error : QString::fromUtf8(lxw_strerror(closed));
    }
    // One last progress call with the final count, e.g. 1200 of 1200, can still cancel before the
    // file appears.
    if (progress && !progress(r, total)) {
        QFile::remove(part);
        return QStringLiteral("已取消");
    }
    // QFile::rename does not replace an existing file, so the old target is removed first.
    QFile::remove(path);
    if (!QFile::rename(part, path)) {
        QFile::remove(part);
        return QStringLiteral("无法写入 ") + path;
    }
    return {};
}

QString ExportRecordsCsv(const TGlobal& settings, const TRecordFilter& filter, QIODevice& out)
{
    const QList<TRecordColumn> columns = RecordColumns(filter.kind);
    QTextStream stream(&out);
    stream.setEncoding(QStringConverter::Utf8);
    // Cells containing a comma, a quote or a line break are quoted with inner quotes doubled:
    // a"b,c becomes "a""b,c".
    const auto quoted = [](QString text) {
        if (!text.contains(QLatin1Char(',')) && !text.contains(QLatin1Char('"')) &&
            !text.contains(QLatin1Char('\n')) && !text.contains(QLatin1Char('\r')))
            return text;
        text.replace(QLatin1Char('"'), QStringLiteral("\"\""));
        return QLatin1Char('"') + text + QLatin1Char('"');
    };
    QStringList header;
    for (const TRecordColumn& column : columns)
        header << quoted(column.caption);
    stream << header.join(QLatin1Char(',')) << '\n';
    const QString error = forEachRow(settings, filter, nullptr, [&](const TStoreRecord& row) {
        QStringList cells;
        for (const TRecordColumn& column : columns)
            cells << quoted(CellText(row, column));
        stream << cells.join(QLatin1Char(',')) << '\n';
        // A stream error stops the remaining rows.
        return stream.status() == QTextStream::Ok;
    });
    // Pushes out what the stream still holds; `out` itself stays open for the caller.
    stream.flush();
    return error;
}

QString ProposedExportPath(const QString& caption)
{
    // The date in a form that is valid in a file name whatever the locale.
    return SetTrailingBackslash(GetSpecialFolder(CSIDL_PERSONAL), true) + QLatin1Char('(') +
           QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")) + QLatin1Char(')') + caption +
           QStringLiteral(".xlsx");
}

QString WorkbookPath(const QString& path)
{
    // Only the file name's suffix counts: "a.b/report" becomes "a.b/report.xlsx", "report.csv"
    // stays as it is, and an empty path is returned unchanged.
    if (path.isEmpty() || !QFileInfo(path).suffix().isEmpty())
        return path;
    return path + QStringLiteral(".xlsx");
}
