/*
 * Splits and renders lease holder texts, and reads the store's current lease into a TLeaseState.
 * ReadLeaseState first probes for the engine's tables, then reads the lease row. It decides
 * between This and Other by comparing the holder's host and folder with Installation(appPath),
 * which builds the same "host|folder" form that Parse takes apart.
 */
#include "LeaseInfo.h"

#include "StoreConnection.h"

#include <QSysInfo>

TLeaseHolder TLeaseHolder::Parse(const QString& holder)
{
    // The folder may itself hold "|": the host ends at the first one, pid and space are the last two.
    const qsizetype first = holder.indexOf(QLatin1Char('|'));
    if (first < 0)
        return {holder, {}, {}, {}};
    const qsizetype last = holder.lastIndexOf(QLatin1Char('|'));
    // The last two bars delimit pid and space, so "h|/a|b|42|s" gives host h, folder /a|b, pid 42
    // and space s. With only two bars, as in "h|/a|42", the second is not taken as a separator and
    // everything after the host is the folder.
    const qsizetype beforeLast = last > 0 ? holder.lastIndexOf(QLatin1Char('|'), last - 1) : -1;
    if (beforeLast <= first)
        return {holder.left(first), holder.mid(first + 1), {}, {}};
    return {holder.left(first), holder.mid(first + 1, beforeLast - first - 1),
            holder.mid(beforeLast + 1, last - beforeLast - 1), holder.mid(last + 1)};
}

QString TLeaseHolder::Describe(const QString& holder)
{
    if (holder.isEmpty())
        return QStringLiteral("无");
    const TLeaseHolder parts = Parse(holder);
    // A text without "|" parses to a host alone and is shown as stored.
    if (parts.folder.isEmpty())
        return holder;
    if (parts.pid.isEmpty())
        return QStringLiteral("主机 %1 目录 %2").arg(parts.host, parts.folder);
    return QStringLiteral("主机 %1 目录 %2 进程 %3").arg(parts.host, parts.folder, parts.pid);
}

QString TLeaseHolder::Installation(const QString& appPath)
{
    return QSysInfo::machineHostName() + QLatin1Char('|') + appPath;
}

QString TLeaseState::Text() const
{
    const QString from = since ? since->toString(QStringLiteral(" 自yyyy-MM-dd HH:mm:ss")) : QString();
    switch (holder) {
    case Holder::This:
        return QStringLiteral("本引擎") + from;
    case Holder::Other:
        return QStringLiteral("另一个引擎 ") + TLeaseHolder::Describe(holderText) + from;
    case Holder::None:
        break;
    }
    return QStringLiteral("无");
}

bool ReadLeaseState(TStoreConnection& conn, const TSqlDialect& dialect, const QString& appPath,
                    TLeaseState& state)
{
    state = {};
    QList<TStoreRecord> rows;
    // A failed probe counts as "no tables yet" unless the connection itself was lost; only a lost
    // connection makes it an error.
    if (!conn.select(TSqlDialect::engineTablesProbe(), rows))
        return !conn.isConnectionLost(); // no tables yet: no engine has run on this store
    if (!conn.select(dialect.leaseRead(StoreLeaseName), rows))
        return false;
    if (rows.isEmpty())
        return true;
    const TStoreRecord& row = rows.first();
    const QString holder = row.text(QStringLiteral("Holder"));
    const double left =
        row.value(QStringLiteral("Expiry")).toDouble() - row.value(QStringLiteral("StoreNow")).toDouble();
    if (holder.isEmpty() || left <= 0)
        return true;
    const TLeaseHolder parts = TLeaseHolder::Parse(holder);
    // Only host and folder are compared, so any process of the same installation counts as This,
    // whatever its pid.
    state.holder = TLeaseHolder::Installation(appPath) == parts.host + QLatin1Char('|') + parts.folder
                       ? TLeaseState::Holder::This
                       : TLeaseState::Holder::Other;
    state.holderText = holder;
    state.expiresInSeconds = left;
    const double since = row.value(QStringLiteral("Since")).toDouble();
    // Since is stored in seconds; a value of zero or less leaves since unset.
    if (since > 0)
        state.since = QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(since * 1000));
    return true;
}
