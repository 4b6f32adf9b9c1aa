/*
 * Builds the browser search as text plus bound values: each non-empty date bound appends its
 * condition and one placeholder, the Flag choice is written in as a number, and the phone part
 * becomes a Like pattern wrapped in the store's wildcard.
 */
#include "RecordFilter.h"

TSqlStatement TRecordFilter::build() const
{
    TSqlStatement statement;
    statement.sql = kind == TMessageKind::Sms ? QStringLiteral("select * from SendSms  where 1=1 ")
                                              : QStringLiteral("select * from SendMms  where 1=1 ");
    const QString dateMark = isAccess ? QStringLiteral("CDATE(?)") : QStringLiteral("?");
    const auto addBound = [&](const QString& text, const char* condition) {
        if (text.isEmpty())
            return;
        statement.sql += QLatin1String(condition) + dateMark;
        statement.values << text;
    };
    addBound(sendFrom, " and SendDate>=");
    addBound(sendTo, " and SendDate<=");
    addBound(delayFrom, " and DelayDate>=");
    addBound(delayTo, " and DelayDate<=");
    // Values outside 0 to 2, such as the default -1, add no Flag condition.
    if (flag >= 0 && flag <= 2)
        statement.sql += QStringLiteral(" AND Flag=") + QString::number(flag);
    if (!phone.isEmpty()) {
        const QString wildcard = isAccess ? QStringLiteral("*") : QStringLiteral("%");
        statement.sql += QStringLiteral(" AND Phone Like ?");
        statement.values << wildcard + phone + wildcard;
    }
    return statement;
}
