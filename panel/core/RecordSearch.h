#pragma once
// The send record browsers without widgets: the search over SendSms or SendMms read page by page in ID
// order (the table is never loaded whole), its row count from the database, the columns as the browsers
// show them, and the export of every row of a search to a workbook or CSV.

#include "RecordFilter.h"
#include "StoreConnection.h"
#include "StoreRecord.h"

#include <QAbstractTableModel>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class TGlobal;

// The dialect of the store behind `conn`: the kind its driver tells (SQLite, MariaDB/MySQL, PostgreSQL,
// and over ODBC the server's own name), else the one `dbType` names (DBTYPE).
TSqlDialect StoreDialect(const TStoreConnection& conn, const QString& dbType);

// One column of a browser: its caption and field; `flag` shows the Flag text.
struct TRecordColumn
{
    QString caption;
    QString field;
    bool flag = false;
    bool date = false;
};

// The columns of the SMS or MMS browser, in their order.
QList<TRecordColumn> RecordColumns(TMessageKind kind);
// Flag as the browsers show it: "成功" for 1, "失败" for 2, "未发送" for anything else.
QString FlagText(const QVariant& flag);
// A cell as text: dates "yyyy-MM-dd HH:mm:ss", Flag by FlagText, NULL empty.
QString CellText(const TStoreRecord& row, const TRecordColumn& column);

class TRecordSearch
{
public:
    TRecordSearch(const TGlobal& settings, const TRecordFilter& filter);

    // Connects and counts the rows; false with `Error()` set on a database error. The pages are read in
    // the dialect of the store, whatever DBTYPE says.
    bool Open();
    qint64 Count() const { return m_count; }
    // The next rows after those already read, at most `pageSize`; false on a database error. An empty
    // page means the end.
    bool FetchPage(int pageSize, QList<TStoreRecord>& rows);
    QString Error() const { return m_error; }

    // The statements, for the tests and the benchmark.
    static TSqlStatement CountStatement(const TRecordFilter& filter);
    static TSqlStatement PageStatement(TSqlDialect::Kind dialect, const TRecordFilter& filter, qint64 afterId,
                                       int pageSize);

private:
    const TGlobal& m_settings;
    TRecordFilter m_filter;
    TStoreConnection m_conn;
    TSqlDialect m_dialect;
    qint64 m_count = 0;
    qint64 m_lastId = 0;
    QString m_error;
};

// The grid's rows: fetched a page at a time as the view scrolls.
class TRecordModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    explicit TRecordModel(TMessageKind kind, QObject* parent = nullptr);

    // Runs a new search and reads its first page; false with `error` when the database refused either
    // (the grid is then empty and there is no result).
    bool Search(const TGlobal& settings, const TRecordFilter& filter, QString* error);
    // Empties the grid; there is no result afterwards.
    void Clear();
    qint64 TotalCount() const { return m_search ? m_search->Count() : 0; }
    // The grid shows the result of a search.
    bool HasResult() const { return m_search != nullptr; }
    // The filter of the search the grid shows (captured when it ran).
    const TRecordFilter& ShownFilter() const { return m_filter; }
    // Why the last page of this search could not be read; empty while every page was read.
    QString PageError() const { return m_pageError; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;

    static constexpr int PageSize = 200;

signals:
    // A page read as the view scrolled failed; the grid still holds the rows before it. Emitted once
    // per search: no page is read after it.
    void pageFailed(const QString& error);

private:
    QList<TRecordColumn> m_columns;
    std::unique_ptr<TRecordSearch> m_search;
    TRecordFilter m_filter;
    QString m_pageError;
    QList<TStoreRecord> m_rows;
    bool m_atEnd = true;
};

// Writes every row of a search. `progress(done, total)` is called as rows are written and returns false to
// cancel. The file appears under `path` only when it is complete: a cancelled or failed export leaves
// nothing there (nor a part file). Returns an empty text on success, else why it failed ("已取消" when
// cancelled).
using TExportProgress = std::function<bool(qint64 done, qint64 total)>;
// `columns` lists the browser's columns to write by their index in RecordColumns, in the order to write
// them (empty: all, in their own order).
QString ExportRecordsXlsx(const TGlobal& settings, const TRecordFilter& filter, const QString& sheetName,
                          const QString& path, const TExportProgress& progress = {},
                          const QList<int>& columns = {});
QString ExportRecordsCsv(const TGlobal& settings, const TRecordFilter& filter, QIODevice& out);

// The export file proposed: the documents folder + "(" + today's short date + ")" + caption + ".xlsx".
QString ProposedExportPath(const QString& caption);
// The file an export writes: `path` as chosen, with ".xlsx" added when the name has no suffix.
QString WorkbookPath(const QString& path);
