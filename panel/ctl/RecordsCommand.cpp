// zuvoctl records sms|mms [--sent-from T] [--sent-to T] [--delay-from T] [--delay-to T]
//                         [--status all|unsent|ok|failed] [--phone PART] [--xlsx FILE | --csv]
#include "Command.h"
#include "Global.h"
#include "RecordSearch.h"
#include "StoreRecord.h"

#include <QFile>
#include <QMap>

#include <cstdio>

namespace {

// A bound as the store compares it; false when the text is no date-time.
bool bound(const QString& text, QString& out)
{
    const QDateTime at = TStoreRecord::ParseDateTime(text);
    if (!at.isValid())
        return false;
    out = at.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    return true;
}

} // namespace

int RunRecords(TCtlContext& context, const QStringList& arguments)
{
    const TCommand& self = *FindCommand(QStringLiteral("records"));
    QStringList args = arguments;
    if (args.isEmpty() || (args.first() != QLatin1String("sms") && args.first() != QLatin1String("mms")))
        return UsageError(self, QStringLiteral("sms or mms first"));
    TRecordFilter filter;
    filter.kind = args.takeFirst() == QLatin1String("sms") ? TMessageKind::Sms : TMessageKind::Mms;
    filter.isAccess = context.settings.IsAccess;
    const QMap<QString, QString*> bounds{{QStringLiteral("--sent-from"), &filter.sendFrom},
                                         {QStringLiteral("--sent-to"), &filter.sendTo},
                                         {QStringLiteral("--delay-from"), &filter.delayFrom},
                                         {QStringLiteral("--delay-to"), &filter.delayTo}};
    const QStringList statuses{QStringLiteral("all"), QStringLiteral("unsent"), QStringLiteral("ok"),
                               QStringLiteral("failed")};
    QString xlsx;
    bool csv = false;
    while (!args.isEmpty()) {
        const QString option = args.takeFirst();
        if (option == QLatin1String("--csv")) {
            csv = true;
            continue;
        }
        if (args.isEmpty())
            return UsageError(self, option + QStringLiteral(" needs a value"));
        const QString value = args.takeFirst();
        if (bounds.contains(option)) {
            if (!bound(value, *bounds.value(option)))
                return UsageError(self, QStringLiteral("not a date-time: ") + value);
        } else if (option == QLatin1String("--status")) {
            if (!statuses.contains(value))
                return UsageError(self, QStringLiteral("--status is all, unsent, ok or failed"));
            filter.flag = static_cast<int>(statuses.indexOf(value)) - 1;
        } else if (option == QLatin1String("--phone")) {
            filter.phone = value.trimmed();
        } else if (option == QLatin1String("--xlsx")) {
            xlsx = value;
        } else {
            return UsageError(self, QStringLiteral("unknown option ") + option);
        }
    }
    if (csv && !xlsx.isEmpty())
        return UsageError(self, QStringLiteral("--xlsx or --csv, not both"));

    if (!xlsx.isEmpty()) {
        const QString error =
            ExportRecordsXlsx(context.settings, filter,
                              filter.kind == TMessageKind::Sms ? QStringLiteral("短信发送记录")
                                                               : QStringLiteral("彩信发送记录"),
                              xlsx);
        if (!error.isEmpty()) {
            PrintErr(error);
            return ExitFailed;
        }
        return ExitOk;
    }
    QFile out;
    out.open(stdout, QIODevice::WriteOnly);
    if (csv) {
        const QString error = ExportRecordsCsv(context.settings, filter, out);
        if (!error.isEmpty()) {
            PrintErr(error);
            return ExitFailed;
        }
        return ExitOk;
    }
    // Tab-separated rows with the captions, then the count, read page by page.
    TRecordSearch search(context.settings, filter);
    if (!search.Open()) {
        PrintErr(search.Error());
        return ExitFailed;
    }
    const QList<TRecordColumn> columns = RecordColumns(filter.kind);
    QStringList header;
    for (const TRecordColumn& column : columns)
        header << column.caption;
    PrintOut(header.join(QLatin1Char('\t')));
    QList<TStoreRecord> page;
    do {
        if (!search.FetchPage(1000, page)) {
            PrintErr(search.Error());
            return ExitFailed;
        }
        for (const TStoreRecord& row : std::as_const(page)) {
            QStringList cells;
            for (const TRecordColumn& column : columns)
                cells << CellText(row, column)
                             .replace(QLatin1Char('\t'), QLatin1Char(' '))
                             .replace(QLatin1Char('\n'), QLatin1Char(' '));
            PrintOut(cells.join(QLatin1Char('\t')));
        }
    } while (!page.isEmpty());
    PrintOut(QStringLiteral("Count:") + QString::number(search.Count()));
    return ExitOk;
}
