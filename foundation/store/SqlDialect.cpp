/*
 * Builds the store's statements as SQL text plus bound values, taking the dialect-specific pieces
 * (row limits, the current-time and epoch expressions, column types) from the Kind the object was
 * made with. Static members need no dialect. The status update, the claim delete and the row-state
 * query share idList for their sets of numbers. Gateway answers, lease names and holders, claim
 * texts and received field values are bound, while numbers and checked column names are written
 * into the text.
 */
#include "SqlDialect.h"

#include "TextUtils.h"

#include <QStringList>

TSqlDialect TSqlDialect::FromDbType(const QString& dbType)
{
    // Matching is exact, so "MySql" or "mysql" reaches the SQL Server forms at the end.
    if (dbType == QLatin1String("MSSQL"))
        return TSqlDialect(Kind::MsSql);
    if (dbType == QLatin1String("ACCESS"))
        return TSqlDialect(Kind::Access);
    if (dbType == QLatin1String("MYSQL"))
        return TSqlDialect(Kind::MySql);
    if (dbType == QLatin1String("ORACLE"))
        return TSqlDialect(Kind::Oracle);
    if (dbType == QLatin1String("SQLITE"))
        return TSqlDialect(Kind::Sqlite);
    if (dbType == QLatin1String("POSTGRESQL"))
        return TSqlDialect(Kind::PostgreSql);
    return TSqlDialect(Kind::MsSql);
}

// Inverse of FromDbType for each Kind, so a dialect written back as its DBTYPE text reads in as
// the same Kind; the return after the switch serves only values outside the enum.
QString TSqlDialect::DbTypeName(Kind kind)
{
    switch (kind) {
    case Kind::MsSql:
        return QStringLiteral("MSSQL");
    case Kind::Access:
        return QStringLiteral("ACCESS");
    case Kind::MySql:
        return QStringLiteral("MYSQL");
    case Kind::Oracle:
        return QStringLiteral("ORACLE");
    case Kind::Sqlite:
        return QStringLiteral("SQLITE");
    case Kind::PostgreSql:
        return QStringLiteral("POSTGRESQL");
    }
    return QStringLiteral("MSSQL");
}

// SQL Server leaves the switch through its break and gets GetDate(), the same text as the
// fallback.
QString TSqlDialect::nowFunction() const
{
    switch (m_kind) {
    case Kind::Access:
        return QStringLiteral("Now()");
    case Kind::Oracle:
        return QStringLiteral("SYSDATE");
    case Kind::MySql:
        return QStringLiteral("now()");
    case Kind::Sqlite:
        return QStringLiteral("datetime('now','localtime')");
    case Kind::PostgreSql:
        return QStringLiteral("now()");
    case Kind::MsSql:
        break;
    }
    return QStringLiteral("GetDate()");
}

QString TSqlDialect::SendTable(TMessageKind kind)
{
    return kind == TMessageKind::Sms ? QStringLiteral("SendSms") : QStringLiteral("SendMms");
}

QString TSqlDialect::ReceiveTable(TMessageKind kind)
{
    return kind == TMessageKind::Sms ? QStringLiteral("GetSms") : QStringLiteral("GetMms");
}

TSqlStatement TSqlDialect::batchSelect(TMessageKind kind, int count, qint64 afterId) const
{
    const QString table = SendTable(kind);
    const QString n = QString::number(count);
    // With count 50 and afterId 120 on MySQL the result is "Select * from SendSms where Flag=0 and
    // ID>120 ORDER BY ID Limit 50"; an afterId of 0 or less drops the ID bound.
    const QString waiting =
        afterId > 0 ? QStringLiteral("Flag=0 and ID>") + QString::number(afterId) : QStringLiteral("Flag=0");
    switch (m_kind) {
    case Kind::MySql:
    case Kind::Sqlite:
    case Kind::PostgreSql:
        return {QStringLiteral("Select * from ") + table + QStringLiteral(" where ") + waiting +
                    QStringLiteral(" ORDER BY ID Limit ") + n,
                {}};
    case Kind::Oracle:
        // Oracle numbers ROWNUM before ORDER BY within one query level, so the ordering sits in a
        // subquery and the limit applies to its ordered rows.
        return {QStringLiteral("Select * from (SELECT * FROM ") + table + QStringLiteral(" where ") +
                    waiting + QStringLiteral(" ORDER BY ID) WHERE ROWNUM<=") + n,
                {}};
    case Kind::MsSql:
    case Kind::Access:
        break;
    }
    // SQL Server and Access share the Top n form, which is also the fallback.
    return {QStringLiteral("Select Top ") + n + QStringLiteral(" * from ") + table +
                QStringLiteral(" where ") + waiting + QStringLiteral(" ORDER BY ID "),
            {}};
}

QString TSqlDialect::StatusValue(const QString& answer)
{
    // Counts UTF-16 units: a 250-unit answer keeps 200, or 199 when the unit at index 199 is the
    // high half of a pair; a shorter answer is kept whole and only cleaned.
    qsizetype length = qMin<qsizetype>(answer.size(), StatusLength);
    // A cut between the halves of a surrogate pair would leave half a character the database rejects.
    if (length > 0 && length < answer.size() && answer.at(length - 1).isHighSurrogate())
        --length;
    return CleanSqlText(answer.left(length));
}

TSqlStatement TSqlDialect::statusUpdate(TMessageKind kind, int flag, const QString& answer,
                                        const QList<qint64>& ids, bool waitingOnly) const
{
    // True maps to Overwrite::Waiting and false to Overwrite::Any, with no unknown status.
    return statusUpdate(kind, flag, answer, ids, waitingOnly ? Overwrite::Waiting : Overwrite::Any, {});
}

TSqlStatement TSqlDialect::statusUpdate(TMessageKind kind, int flag, const QString& answer,
                                        const QList<qint64>& ids, Overwrite overwrite,
                                        const QString& unknownStatus) const
{
    // Values follow placeholder order: the Status value first, since Status=? comes before the
    // WHERE clause, then the IDs, then any condition value.
    TSqlStatement statement{QStringLiteral("UPDATE ") + SendTable(kind) + QStringLiteral(" Set Flag=") +
                                QString::number(flag) + QStringLiteral(",Status=?,SendDate=") + nowFunction(),
                            {StatusValue(answer)}};
    QString condition;
    QVariantList conditionValues;
    if (overwrite == Overwrite::Waiting) {
        condition = QStringLiteral(" AND Flag=0");
    } else if (overwrite == Overwrite::WaitingOrUnknown) {
        // Said so that the stores' planners keep to the rows named (by ID or by the (Flag, ID) index)
        // instead of reading every waiting row for the first alternative.
        condition = QStringLiteral(" AND Flag IN (0,2) AND (Flag=0 OR Status=?)");
        conditionValues << StatusValue(unknownStatus);
    }
    // A batch of rows written one after the other (equal contents) is a range of IDs: every ID of the
    // range is one of the batch.
    bool range = ids.size() > 2;
    // Three or more IDs, each exactly one above the one before, make a range: {5,6,7} becomes
    // BETWEEN 5 AND 7, while {5,7,8}, {7,6,5} or any pair falls back to the IN list.
    for (qsizetype i = 1; range && i < ids.size(); ++i)
        range = ids[i] == ids[i - 1] + 1;
    if (range) {
        statement.sql += QStringLiteral(" WHERE ID BETWEEN ? AND ?") + condition;
        // The unknown status goes after both bounds because its placeholder comes after BETWEEN in
        // the text.
        statement.values << ids.first() << ids.last() << conditionValues;
        return statement;
    }
    // idList appends the IDs to statement.values itself, after the Status value and before the
    // condition value.
    statement.sql += QStringLiteral(" WHERE ") + idList(ids, statement.values) + condition;
    statement.values << conditionValues;
    return statement;
}

QString TSqlDialect::idList(const QList<qint64>& ids, QVariantList& values, const QString& column)
{
    // Up to a batch's usual size the IDs are bound (every store takes that many values); beyond, the
    // numbers stand in the text.
    QString sql = column + QStringLiteral(" IN(");
    // With BoundIdLimit 1000, a list of 1000 IDs is all placeholders and one of 1001 is all
    // written numbers, never a mix; the IDs are qint64, so only digits enter the text.
    const bool bound = ids.size() <= BoundIdLimit;
    for (qsizetype i = 0; i < ids.size(); ++i) {
        if (i > 0)
            sql += QLatin1Char(',');
        if (bound) {
            sql += QLatin1Char('?');
            values << ids[i];
        } else {
            sql += QString::number(ids[i]);
        }
    }
    return sql + QLatin1Char(')');
}

QStringList TSqlDialect::engineTables() const
{
    // Holder texts name a host, a program folder and a process; Ids hold a batch's row IDs.
    QString text = QStringLiteral("VARCHAR(512)");
    QString longText = QStringLiteral("TEXT");
    QString number = QStringLiteral("DOUBLE PRECISION");
    QString bigint = QStringLiteral("BIGINT");
    QString integer = QStringLiteral("INTEGER");
    switch (m_kind) {
    case Kind::MsSql:
        text = QStringLiteral("NVARCHAR(512)");
        longText = QStringLiteral("NVARCHAR(MAX)");
        number = QStringLiteral("FLOAT");
        break;
    case Kind::Access:
        text = QStringLiteral("TEXT(255)");
        longText = QStringLiteral("MEMO");
        number = QStringLiteral("DOUBLE");
        // Access gets DOUBLE here for the bigint column, so Seq is stored as DOUBLE.
        bigint = QStringLiteral("DOUBLE");
        break;
    case Kind::MySql:
        longText = QStringLiteral("MEDIUMTEXT");
        number = QStringLiteral("DOUBLE");
        break;
    case Kind::Oracle:
        text = QStringLiteral("NVARCHAR2(512)");
        longText = QStringLiteral("NCLOB");
        number = QStringLiteral("NUMBER");
        bigint = QStringLiteral("NUMBER(19)");
        integer = QStringLiteral("NUMBER(10)");
        break;
    case Kind::Sqlite:
        number = QStringLiteral("REAL");
        break;
    case Kind::PostgreSql:
        break;
    }
    const QString name = m_kind == Kind::Access   ? QStringLiteral("TEXT(64)")
                         : m_kind == Kind::MsSql  ? QStringLiteral("NVARCHAR(64)")
                         : m_kind == Kind::Oracle ? QStringLiteral("NVARCHAR2(64)")
                                                  : QStringLiteral("VARCHAR(64)");
    // QString::arg with several arguments replaces every occurrence of a marker, so %3 types both
    // Since and Expiry; the lease table is created before the claim table.
    return {
        QStringLiteral("CREATE TABLE ZuvoLease (\n    Name %1 NOT NULL PRIMARY KEY,\n    Holder %2,\n"
                       "    Since %3,\n    Expiry %3\n)")
            .arg(name, text, number),
        QStringLiteral("CREATE TABLE ZuvoClaim (\n    Holder %1,\n    Seq %2,\n    Kind %3,\n    Ids %4\n)")
            .arg(text, bigint, integer, longText)};
}

TSqlStatement TSqlDialect::engineTablesProbe()
{
    // Both branches return no rows because of 1=0, but the union names every column of both
    // tables, so the statement cannot run unless both tables and those columns exist.
    return {QStringLiteral("Select Name, Holder, Since, Expiry from ZuvoLease where 1=0 union all "
                           "Select Holder, Holder, Seq, Kind from ZuvoClaim where 1=0"),
            {}};
}

QString TSqlDialect::epochNow() const
{
    switch (m_kind) {
    case Kind::MsSql:
        // Whole seconds since 1970 in UTC from DATEDIFF, plus the millisecond part of the same
        // clock as a fraction.
        return QStringLiteral("(CAST(DATEDIFF(second,'19700101',SYSUTCDATETIME()) AS FLOAT)+"
                              "DATEPART(millisecond,SYSUTCDATETIME())/1000.0)");
    case Kind::Access:
        return QStringLiteral("DateDiff('s',#1970-01-01#,Now())");
    case Kind::MySql:
        return QStringLiteral("UNIX_TIMESTAMP(NOW(6))");
    case Kind::Oracle:
        // Subtracting Oracle dates gives days, hence the factor of 86400 seconds; the cast to DATE
        // drops fractions of a second.
        return QStringLiteral("((CAST(SYS_EXTRACT_UTC(SYSTIMESTAMP) AS DATE)-DATE '1970-01-01')*86400)");
    case Kind::Sqlite:
        return QStringLiteral("((julianday('now')-2440587.5)*86400.0)");
    case Kind::PostgreSql:
        // The statement's own time, not the transaction's.
        return QStringLiteral("EXTRACT(EPOCH FROM clock_timestamp())");
    }
    return {};
}

TSqlStatement TSqlDialect::leaseInsert(const QString& name)
{
    // Name is the primary key, so inserting a name already there fails; an empty Holder and zero
    // Expiry leave the new lease free and already expired for leaseTake.
    return {QStringLiteral("INSERT INTO ZuvoLease (Name, Holder, Since, Expiry) VALUES (?, '', 0, 0)"),
            {name}};
}

TSqlStatement TSqlDialect::leaseTake(const QString& name, const QString& holder, double seconds,
                                     const QString& replaceable) const
{
    // Placeholder order is the Holder test in the CASE, the new Holder, Name, then the two holder
    // tests; an empty replaceable repeats holder, so the last test adds nothing. Seconds are
    // written with three decimals (30 gives 30.000) and added to the store clock for Expiry. When
    // no alternative holds, no row changes, so a zero affected-row count means the lease was
    // neither taken nor renewed.
    const QString now = epochNow();
    // Since is set before Holder: some stores see the new Holder in the assignments that follow it.
    return {QStringLiteral("UPDATE ZuvoLease SET Since=CASE WHEN Holder=? THEN Since ELSE %1 END, Holder=?, "
                           "Expiry=%1+%2 WHERE Name=? AND (Holder=? OR Holder='' OR Holder IS NULL OR "
                           "Expiry<%1 OR Holder=?)")
                .arg(now, QString::number(seconds, 'f', 3)),
            {holder, holder, name, holder, replaceable.isEmpty() ? holder : replaceable}};
}

TSqlStatement TSqlDialect::leaseRelease(const QString& name, const QString& holder)
{
    // Only the current holder's release changes the row; Expiry 0 leaves the lease free at once.
    return {QStringLiteral("UPDATE ZuvoLease SET Holder='', Expiry=0 WHERE Name=? AND Holder=?"),
            {name, holder}};
}

TSqlStatement TSqlDialect::leaseRead(const QString& name) const
{
    // StoreNow comes from the same epochNow expression as leaseTake, so Expiry is compared with
    // the store clock rather than the local one.
    return {QStringLiteral("Select Holder, Since, Expiry, %1 AS StoreNow from ZuvoLease where Name=?")
                .arg(epochNow()),
            {name}};
}

TSqlStatement TSqlDialect::claimInsert(const QString& holder, qint64 seq, int kind, const QString& ids)
{
    return {QStringLiteral("INSERT INTO ZuvoClaim (Holder, Seq, Kind, Ids) VALUES (?, ?, ?, ?)"),
            {holder, seq, kind, ids}};
}

TSqlStatement TSqlDialect::claimDelete(const QString& holder, const QList<qint64>& seqs)
{
    TSqlStatement statement{QStringLiteral("DELETE FROM ZuvoClaim WHERE Holder=? AND "), {holder}};
    // Seq numbers are bound up to BoundIdLimit and written as numbers beyond it, like the status
    // update's IDs.
    statement.sql += idList(seqs, statement.values, QStringLiteral("Seq"));
    return statement;
}

TSqlStatement TSqlDialect::claimsSelect()
{
    // Ordered by holder, then sequence, so each holder's claims come together in journal order.
    return {QStringLiteral("Select Holder, Seq, Kind, Ids from ZuvoClaim ORDER BY Holder, Seq"), {}};
}

TSqlStatement TSqlDialect::rowStates(TMessageKind kind, const QList<qint64>& ids)
{
    TSqlStatement statement{
        QStringLiteral("Select ID, Flag, Status from ") + SendTable(kind) + QStringLiteral(" WHERE "), {}};
    // The rows come back in ID order, whatever the order of ids.
    statement.sql += idList(ids, statement.values) + QStringLiteral(" ORDER BY ID");
    return statement;
}

TSqlStatement TSqlDialect::invalidNumberUpdate(TMessageKind kind, qint64 id) const
{
    // The ID is written as a number; the Status text is bound, cleaned by CleanSqlText but not cut
    // to StatusLength.
    return {QStringLiteral("UPDATE ") + SendTable(kind) + QStringLiteral(" Set Flag=2,Status=? WHERE ID=") +
                QString::number(id),
            {CleanSqlText(QStringLiteral("无效号码"))}};
}

TSqlStatement TSqlDialect::waitingSummary(TMessageKind kind)
{
    return {QStringLiteral("Select Count(*) As Cnt, Min(CreateDate) As Oldest from ") + SendTable(kind) +
                QStringLiteral(" where Flag=0"),
            {}};
}

TSqlStatement TSqlDialect::stallQuery() const
{
    // Always reads SendSms; the branches differ only in how one row is limited, as in batchSelect.
    switch (m_kind) {
    case Kind::MySql:
    case Kind::Sqlite:
    case Kind::PostgreSql:
        return {QStringLiteral(
                    "Select * from SendSms where Flag=0 and not CreateDate is null ORDER BY ID Limit 1"),
                {}};
    case Kind::Oracle:
        return {QStringLiteral("Select * from (select * from SendSms where Flag=0 and not CreateDate is null "
                               "ORDER BY ID ) WHERE ROWNUM<=1"),
                {}};
    case Kind::MsSql:
    case Kind::Access:
        break;
    }
    return {
        QStringLiteral("Select Top 1 * from SendSms where Flag=0 and not CreateDate is null ORDER BY ID "),
        {}};
}

bool TSqlDialect::IsPlainIdentifier(const QString& name)
{
    // ASCII letters and underscore anywhere, digits after the first character, at most 64
    // characters: "col2" passes, while "2col", "Phone-No" and a name with a space fail.
    if (name.isEmpty() || name.size() > 64)
        return false;
    for (qsizetype i = 0; i < name.size(); ++i) {
        const char16_t c = name.at(i).unicode();
        const bool letter = (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || c == u'_';
        const bool digit = c >= u'0' && c <= u'9';
        if (!letter && !(digit && i > 0))
            return false;
    }
    return true;
}

TSqlStatement TSqlDialect::receiveInsert(TMessageKind kind, const TFieldValues& fields)
{
    QStringList names;
    QVariantList values;
    for (const auto& field : fields) {
        // One name that fails discards the whole insert, returning the empty statement that
        // insertRow reports.
        if (!IsPlainIdentifier(field.first))
            return {};
        qsizetype at = -1;
        // Linear search for the same column in any letter case. The first spelling and position
        // stay while the later value replaces the earlier, so (Phone, a), (PHONE, b) gives column
        // Phone with value b.
        for (qsizetype i = 0; i < names.size() && at < 0; ++i) {
            if (names.at(i).compare(field.first, Qt::CaseInsensitive) == 0)
                at = i;
        }
        if (at >= 0) {
            values[at] = field.second;
        } else {
            names << field.first;
            values << field.second;
        }
    }
    // An empty fields list also gives an empty statement.
    if (names.isEmpty())
        return {};
    QStringList marks;
    for (qsizetype i = 0; i < names.size(); ++i)
        marks << QStringLiteral("?");
    // One placeholder per distinct column, in first-seen order, matching values.
    return {QStringLiteral("INSERT INTO ") + ReceiveTable(kind) + QStringLiteral(" (") +
                names.join(QLatin1Char(',')) + QStringLiteral(") VALUES (") + marks.join(QLatin1Char(',')) +
                QLatin1Char(')'),
            values};
}

TSqlStatement TSqlDialect::receiveTarget(TMessageKind kind)
{
    // Matches no row unless one has ID -1, and runs only when the table and its ID column exist.
    return {QStringLiteral("Select * from ") + ReceiveTable(kind) + QStringLiteral(" where ID=-1"), {}};
}
