#pragma once
// The SQL dialect named by DBTYPE and every statement the engine and the panel run on the message store.

#include "SqlStatement.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

// Which pair of tables a statement is about: SendSms/GetSms or SendMms/GetMms.
enum class TMessageKind
{
    Sms,
    Mms
};

// Column name and value of a row inserted into GetSms or GetMms, in the order they were set.
using TFieldValues = QList<QPair<QString, QVariant>>;

class TSqlDialect
{
public:
    enum class Kind
    {
        MsSql,
        Access,
        MySql,
        Oracle,
        Sqlite,
        PostgreSql
    };

    // Longest outcome text kept in Status.
    static constexpr int StatusLength = 200;
    // The most row IDs a status update binds as values.
    static constexpr int BoundIdLimit = 1000;

    explicit TSqlDialect(Kind kind = Kind::MsSql) : m_kind(kind) {}
    // The dialect of a DBTYPE value, compared exactly: "MSSQL", "ACCESS", "MYSQL", "ORACLE", "SQLITE",
    // "POSTGRESQL"; any other value gets the SQL Server forms.
    static TSqlDialect FromDbType(const QString& dbType);
    // The DBTYPE text of a dialect.
    static QString DbTypeName(Kind kind);

    Kind kind() const { return m_kind; }
    // The text after "SendDate=": the database's current local time.
    QString nowFunction() const;

    // The waiting rows of SendSms/SendMms, at most `count`, in ID order; with `afterId` > 0 only those
    // whose ID is greater.
    TSqlStatement batchSelect(TMessageKind kind, int count, qint64 afterId = 0) const;
    // The status update of one submitted batch: Flag, the Gateway's answer (cut and cleaned, bound)
    // and SendDate of the rows `ids`, bound as values so that the statement's text depends only on
    // their count (a run of consecutive IDs as its first and last); `waitingOnly` leaves rows alone that
    // no longer wait (Flag other than 0).
    TSqlStatement statusUpdate(TMessageKind kind, int flag, const QString& answer, const QList<qint64>& ids,
                               bool waitingOnly = false) const;
    // Rows a status update may change: any (the outcome of a call of this run), only those still waiting
    // (an unknown outcome), or those waiting or marked with the unknown status `unknownStatus` (the
    // outcome of a call of an earlier run, which never overrides a later one).
    enum class Overwrite
    {
        Any,
        Waiting,
        WaitingOrUnknown
    };
    TSqlStatement statusUpdate(TMessageKind kind, int flag, const QString& answer, const QList<qint64>& ids,
                               Overwrite overwrite, const QString& unknownStatus) const;
    // Flag 2 and "无效号码" for a row whose phone number fails the number test; SendDate stays as it is.
    TSqlStatement invalidNumberUpdate(TMessageKind kind, qint64 id) const;
    // The oldest waiting SMS row that has a CreateDate (the panel's stall check).
    TSqlStatement stallQuery() const;
    // How many rows of SendSms/SendMms wait (column "Cnt") and the earliest CreateDate among them
    // (column "Oldest"), for the command line's status report.
    static TSqlStatement waitingSummary(TMessageKind kind);

    // The Status value stored for a Gateway answer: its first 200 characters, cleaned as a quoted
    // SQL text would be (apostrophes removed, "<" and ">" turned into "《" and "》").
    static QString StatusValue(const QString& answer);
    // An INSERT into GetSms/GetMms of the given columns, every value bound. A column set twice (names
    // compared without regard to case) keeps its last value. Empty `sql` when a column name is not a
    // plain identifier or no column is given.
    static TSqlStatement receiveInsert(TMessageKind kind, const TFieldValues& fields);
    // "Select * from GetSms where ID=-1": the empty receive target of the original design, still
    // useful to check that the table is there.
    static TSqlStatement receiveTarget(TMessageKind kind);

    // The engine's own tables: the lease that lets one engine at a time send and receive on the store
    // (ZuvoLease), and the batches whose calls may be out at the gateway (ZuvoClaim). The statements
    // that create them, in this dialect, in the order they run.
    QStringList engineTables() const;
    // A selection that fails exactly when the engine's tables are missing.
    static TSqlStatement engineTablesProbe();
    // The store's clock as seconds since 1970 (UTC), with fractions where the store has them: lease
    // times are compared on the store's clock, never across the clocks of the engines' machines.
    QString epochNow() const;
    // The row of the lease `name` (empty and expired); it fails when the row is there.
    static TSqlStatement leaseInsert(const QString& name);
    // Takes or renews the lease `name` for `holder` for `seconds`: the row changes only when the lease is
    // free, expired, held by `holder` already or by `replaceable` (a holder known to be gone; empty:
    // none). Since keeps the time of the take across renewals.
    TSqlStatement leaseTake(const QString& name, const QString& holder, double seconds,
                            const QString& replaceable) const;
    // Hands the lease `name` back when `holder` holds it.
    static TSqlStatement leaseRelease(const QString& name, const QString& holder);
    // The lease `name`: Holder, Since and Expiry, and the store's clock as StoreNow.
    TSqlStatement leaseRead(const QString& name) const;
    // The claim of a call: its holder, the journal's number of the call, the kind and the row IDs.
    static TSqlStatement claimInsert(const QString& holder, qint64 seq, int kind, const QString& ids);
    // Drops the claims of `holder` numbered `seqs`.
    static TSqlStatement claimDelete(const QString& holder, const QList<qint64>& seqs);
    // Every claim: Holder, Seq, Kind, Ids.
    static TSqlStatement claimsSelect();
    // The flag and status of the rows `ids` (ID, Flag, Status), to tell why an update left some alone.
    static TSqlStatement rowStates(TMessageKind kind, const QList<qint64>& ids);

    static QString SendTable(TMessageKind kind);
    static QString ReceiveTable(TMessageKind kind);
    static bool IsPlainIdentifier(const QString& name);

private:
    // "column IN(…)" of `ids`, bound into `values` up to BoundIdLimit of them.
    static QString idList(const QList<qint64>& ids, QVariantList& values,
                          const QString& column = QStringLiteral("ID"));

    Kind m_kind;
};
