/*
 * Decides what the five-minute check does to the engine and keeps a record of it. Run looks at the
 * service status first, then checkStore opens the store and looks at the first row of the
 * dialect's stall query. Every log line goes both to the daily log and to m_lines, so Lines()
 * gives back exactly what this check wrote.
 */
#include "StallCheck.h"

#include "DailyLog.h"
#include "Global.h"
#include "ServiceState.h"
#include "SqlDialect.h"
#include "StoreConnection.h"

TStallCheck::TStallCheck(const TGlobal& settings, std::function<QDateTime()> now)
    : m_settings(settings), m_now(std::move(now))
{
    // Without an injected clock the check uses the real local time.
    if (!m_now)
        m_now = [] { return QDateTime::currentDateTime(); };
}

TStallCheck::Outcome TStallCheck::Run(const QString& status)
{
    // An unqueryable service is answered before the first log line, so NotInstalled leaves Lines()
    // empty.
    if (status == ServiceQueryErrorText())
        return Outcome::NotInstalled;
    log(QStringLiteral("自动检查运行"));
    // Any status other than the running text, such as stopped, counts as not running.
    if (status != ServiceStateText(TServiceState::Running)) {
        log(QStringLiteral("自动检查重启"));
        return Outcome::Start;
    }
    return checkStore();
}

TStallCheck::Outcome TStallCheck::checkStore()
{
    TStoreConnection conn;
    QList<TStoreRecord> rows;
    if (!conn.connect(m_settings.ConnStr, m_settings.AppPath) ||
        !conn.select(TSqlDialect::FromDbType(m_settings.DBTYPE).stallQuery(), rows)) {
        log(QStringLiteral("自动检查:") + conn.lastError().text);
        return Outcome::Failed;
    }
    conn.disconnect();
    // No waiting row means nothing is stalled.
    if (rows.isEmpty())
        return Outcome::Nothing;
    const QDateTime created = rows.first().dateTime(QStringLiteral("CreateDate"));
    if (!created.isValid()) {
        log(QStringLiteral("自动检查:") + QStringLiteral("CreateDate不是有效的日期时间: ") +
            rows.first().text(QStringLiteral("CreateDate")));
        return Outcome::Failed;
    }
    // The comparison is strict. With a CreateDate of 10:00:00, a clock at 10:05:00 gives Nothing
    // and 10:05:01 gives Restart.
    if (m_now() > created.addSecs(StallSeconds)) {
        log(QStringLiteral("自动检查重启5分"));
        return Outcome::Restart;
    }
    return Outcome::Nothing;
}

void TStallCheck::log(const QString& text)
{
    WriteLog(text);
    m_lines.append(text);
}
