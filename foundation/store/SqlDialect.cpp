#include "SqlDialect.h"

#include "Global.h"
#include "TextUtils.h"

#include <QStringList>

TSqlDialect TSqlDialect::FromDbType(const QString& dbType)
{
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

TSqlDialect TSqlDialect::FromSettings()
{
    return FromDbType(Global ? Global->DBTYPE : QString());
}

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
        return {QStringLiteral("Select * from (SELECT * FROM ") + table + QStringLiteral(" where ") +
                    waiting + QStringLiteral(" ORDER BY ID) WHERE ROWNUM<=") + n,
                {}};
    case Kind::MsSql:
    case Kind::Access:
        break;
    }
    return {QStringLiteral("Select Top ") + n + QStringLiteral(" * from ") + table +
                QStringLiteral(" where ") + waiting + QStringLiteral(" ORDER BY ID "),
            {}};
}

QString TSqlDialect::StatusValue(const QString& answer)
{
    qsizetype length = qMin<qsizetype>(answer.size(), StatusLength);
    // A cut between the halves of a surrogate pair would leave half a character the database rejects.
    if (length > 0 && length < answer.size() && answer.at(length - 1).isHighSurrogate())
        --length;
    return CleanSqlText(answer.left(length));
}

TSqlStatement TSqlDialect::statusUpdate(TMessageKind kind, int flag, const QString& answer,
                                        const QList<qint64>& ids, bool waitingOnly) const
{
    TSqlStatement statement{QStringLiteral("UPDATE ") + SendTable(kind) + QStringLiteral(" Set Flag=") +
                                QString::number(flag) + QStringLiteral(",Status=?,SendDate=") + nowFunction(),
                            {StatusValue(answer)}};
    const QString waiting = waitingOnly ? QStringLiteral(" AND Flag=0") : QString();
    // A batch of rows written one after the other (equal contents) is a range of IDs: every ID of the
    // range is one of the batch.
    bool range = ids.size() > 2;
    for (qsizetype i = 1; range && i < ids.size(); ++i)
        range = ids[i] == ids[i - 1] + 1;
    if (range) {
        statement.sql += QStringLiteral(" WHERE ID BETWEEN ? AND ?") + waiting;
        statement.values << ids.first() << ids.last();
        return statement;
    }
    // Up to a batch's usual size the IDs are bound (every store takes that many values); beyond, the
    // numbers stand in the text.
    statement.sql += QStringLiteral(" WHERE ID IN(");
    const bool bound = ids.size() <= BoundIdLimit;
    for (qsizetype i = 0; i < ids.size(); ++i) {
        if (i > 0)
            statement.sql += QLatin1Char(',');
        if (bound) {
            statement.sql += QLatin1Char('?');
            statement.values << ids[i];
        } else {
            statement.sql += QString::number(ids[i]);
        }
    }
    statement.sql += QLatin1Char(')') + waiting;
    return statement;
}

TSqlStatement TSqlDialect::invalidNumberUpdate(TMessageKind kind, qint64 id) const
{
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
        if (!IsPlainIdentifier(field.first))
            return {};
        qsizetype at = -1;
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
    if (names.isEmpty())
        return {};
    QStringList marks;
    for (qsizetype i = 0; i < names.size(); ++i)
        marks << QStringLiteral("?");
    return {QStringLiteral("INSERT INTO ") + ReceiveTable(kind) + QStringLiteral(" (") +
                names.join(QLatin1Char(',')) + QStringLiteral(") VALUES (") + marks.join(QLatin1Char(',')) +
                QLatin1Char(')'),
            values};
}

TSqlStatement TSqlDialect::receiveTarget(TMessageKind kind)
{
    return {QStringLiteral("Select * from ") + ReceiveTable(kind) + QStringLiteral(" where ID=-1"), {}};
}
