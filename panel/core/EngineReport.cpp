/*
 * Builds an administrator's report of one program folder and turns it into JSON. MakeEngineReport
 * reads the last line of today's log under the settings' lock and keeps the engine's state file
 * only while it is fresh. When a connection string is set, it then counts waiting SMS and MMS
 * rows, finds the oldest waiting CreateDate and reads the store's lease. A store step that fails
 * puts the connection's last error into storeError and leaves its own field missing, and ToJson
 * writes a missing value as JSON null.
 */
#include "EngineReport.h"

#include "DailyLog.h"
#include "Global.h"
#include "LogTail.h"
#include "SqlDialect.h"
#include "StoreConnection.h"

#include <QJsonValue>

#include <mutex>

namespace {

QJsonValue optionalNumber(const std::optional<qint64>& value)
{
    // Counts go out as doubles, which hold every whole number up to 2^53 exactly.
    return value ? QJsonValue(static_cast<double>(*value)) : QJsonValue(QJsonValue::Null);
}

} // namespace

QJsonObject TEngineReport::ToJson() const
{
    QJsonObject json;
    json.insert(QStringLiteral("status"), status);
    json.insert(QStringLiteral("waitingSms"), optionalNumber(waitingSms));
    json.insert(QStringLiteral("waitingMms"), optionalNumber(waitingMms));
    json.insert(QStringLiteral("oldestWaitingSeconds"), optionalNumber(oldestWaitingSeconds));
    json.insert(QStringLiteral("lastLogLine"), lastLogLine);
    if (!storeError.isEmpty())
        json.insert(QStringLiteral("storeError"), storeError);
    if (lease) {
        // Indexed by the holder's numeric value: 0 writes "none", 1 "this", 2 "other".
        static const char* const holders[] = {"none", "this", "other"};
        QJsonObject l;
        l.insert(QStringLiteral("holder"), QLatin1String(holders[static_cast<int>(lease->holder)]));
        // The holder text is split into host, folder and pid; an empty part becomes null, and a
        // pid is written as an integer.
        const TLeaseHolder parts = TLeaseHolder::Parse(lease->holderText);
        const auto text = [](const QString& v) {
            return v.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(v);
        };
        l.insert(QStringLiteral("host"), text(parts.host));
        l.insert(QStringLiteral("folder"), text(parts.folder));
        l.insert(QStringLiteral("pid"),
                 parts.pid.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(parts.pid.toInt()));
        l.insert(QStringLiteral("since"), lease->since ? QJsonValue(lease->since->toString(Qt::ISODate))
                                                       : QJsonValue(QJsonValue::Null));
        l.insert(QStringLiteral("expiresInSeconds"), lease->expiresInSeconds
                                                         ? QJsonValue(*lease->expiresInSeconds)
                                                         : QJsonValue(QJsonValue::Null));
        json.insert(QStringLiteral("lease"), l);
    } else {
        json.insert(QStringLiteral("lease"), QJsonValue(QJsonValue::Null));
    }
    json.insert(QStringLiteral("engine"),
                engine ? QJsonValue(engine->ToJson()) : QJsonValue(QJsonValue::Null));
    return json;
}

TEngineReport MakeEngineReport(TGlobal& settings, const QString& status, const QDateTime& now)
{
    TEngineReport report;
    report.status = status;
    {
        // The log is read under the settings' mutex, the same one the panel's log view takes for
        // its own read.
        std::lock_guard<std::mutex> lock(settings.CS);
        report.lastLogLine = LastLogLine(LogFilePath(settings.AppPath, now.date()));
    }
    report.engine = TEngineStateFile(settings.AppPath).Read();
    // A stale state file is dropped, so engine is null rather than showing old figures.
    if (report.engine && !report.engine->Fresh(now))
        report.engine.reset();
    if (settings.ConnStr.isEmpty()) {
        report.storeError = QStringLiteral("请先配置数据库...");
        return report;
    }
    TStoreConnection conn;
    if (!conn.connect(settings.ConnStr, settings.AppPath)) {
        report.storeError = conn.lastError().text;
        return report;
    }
    QDateTime oldest;
    for (const TMessageKind kind : {TMessageKind::Sms, TMessageKind::Mms}) {
        QList<TStoreRecord> rows;
        // A failed or empty query leaves that kind's count missing and goes on with the other
        // kind.
        if (!conn.select(TSqlDialect::waitingSummary(kind), rows) || rows.isEmpty()) {
            report.storeError = conn.lastError().text;
            continue;
        }
        const qint64 count = rows.first().integer(QStringLiteral("Cnt"));
        (kind == TMessageKind::Sms ? report.waitingSms : report.waitingMms) = count;
        const QDateTime created = rows.first().dateTime(QStringLiteral("Oldest"));
        // The oldest of both tables wins: SMS oldest at 09:58 and MMS at 10:03 give 09:58.
        if (created.isValid() && (!oldest.isValid() || created < oldest))
            oldest = created;
    }
    // The wait is clamped at zero, so a CreateDate later than now gives 0, not a negative wait.
    if (oldest.isValid())
        report.oldestWaitingSeconds = std::max<qint64>(0, oldest.secsTo(now));
    TLeaseState lease;
    if (ReadLeaseState(conn, TSqlDialect::FromDbType(settings.DBTYPE), settings.AppPath, lease))
        report.lease = lease;
    else
        report.storeError = conn.lastError().text;
    return report;
}
