// zuvoctl records sms|mms [--sent-from T] [--sent-to T] [--delay-from T] [--delay-to T]
//                         [--status all|unsent|ok|failed] [--phone PART] [--xlsx FILE] [--csv]
#include "Command.h"
#include "Global.h"
#include "RecordSearch.h"
#include "StoreRecord.h"

namespace {

// A bound as the store compares it; false when the text is no date-time.
bool bound(const QString& text, QString& out)
{
    // Any form ParseDateTime accepts is rewritten as yyyy-MM-dd HH:mm:ss, so every bound reaches
    // the filter in one layout.
    const QDateTime at = TStoreRecord::ParseDateTime(text);
    if (!at.isValid())
        return false;
    out = at.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    return true;
}

// The order matters: the index minus one is the filter flag, so all is -1, unsent 0, ok 1 and
// failed 2. The same list also limits the values --status takes.
const QStringList statuses{QStringLiteral("all"), QStringLiteral("unsent"), QStringLiteral("ok"),
                           QStringLiteral("failed")};

// The date-time bounds of the search, each an option.
struct TBound
{
    const char* option;
    // The TRecordFilter member that receives the normalised bound, so one loop fills all four
    // fields.
    QString TRecordFilter::*field;
    const char* description;
};
// Drives both the option declarations in RecordsCommands and the parsing loop in run, so a new row
// adds an option and its filtering together.
const TBound bounds[] = {
    {"sent-from", &TRecordFilter::sendFrom, "sent at or after T"},
    {"sent-to", &TRecordFilter::sendTo, "sent at or before T"},
    {"delay-from", &TRecordFilter::delayFrom, "scheduled at or after T"},
    {"delay-to", &TRecordFilter::delayTo, "scheduled at or before T"},
};

int run(TCtlContext& context, const TCommandLine& line)
{
    TRecordFilter filter;
    // Anything but sms is taken as mms; KIND's declared choices let only these two through before
    // run is called.
    filter.kind = line.Argument(0) == QLatin1String("sms") ? TMessageKind::Sms : TMessageKind::Mms;
    filter.isAccess = context.settings.IsAccess;
    for (const TBound& b : bounds) {
        const QString option = QLatin1String(b.option);
        // A bound that fails to parse is a usage error carrying the raw text; an option that is
        // not set leaves its field as it was.
        if (line.IsSet(option) && !bound(line.Value(option), filter.*b.field))
            throw TUsageError{QStringLiteral("not a date-time: ") + line.Value(option)};
    }
    if (line.IsSet(QStringLiteral("status")))
        filter.flag = static_cast<int>(statuses.indexOf(line.Value(QStringLiteral("status")))) - 1;
    // Spaces around PART are trimmed before the filter gets it.
    filter.phone = line.Value(QStringLiteral("phone")).trimmed();
    const QString xlsx = line.Value(QStringLiteral("xlsx"));
    const bool csv = line.IsSet(QStringLiteral("csv"));
    // Asking for both exports is refused before anything is written.
    if (csv && !xlsx.isEmpty())
        throw TUsageError{QStringLiteral("--xlsx or --csv, not both")};

    if (!xlsx.isEmpty()) {
        // The third argument is a title chosen by kind; an empty error string means the workbook
        // was written.
        const QString error =
            ExportRecordsXlsx(context.settings, filter,
                              filter.kind == TMessageKind::Sms ? QStringLiteral("短信发送记录")
                                                               : QStringLiteral("彩信发送记录"),
                              xlsx);
        if (!error.isEmpty()) {
            context.console.Err(error);
            return ExitFailed;
        }
        return ExitOk;
    }
    if (csv) {
        // CSV goes straight to the console's output device instead of line by line through Out.
        const QString error = ExportRecordsCsv(context.settings, filter, context.console.Output());
        if (!error.isEmpty()) {
            context.console.Err(error);
            return ExitFailed;
        }
        return ExitOk;
    }
    // Tab-separated rows with the captions, then the count, read page by page.
    TRecordSearch search(context.settings, filter);
    // When the search cannot open, its error text goes to standard error and the command exits as
    // failed.
    if (!search.Open()) {
        context.console.Err(search.Error());
        return ExitFailed;
    }
    // One column list gives both the header and the cells, so captions and values line up.
    const QList<TRecordColumn> columns = RecordColumns(filter.kind);
    QStringList header;
    for (const TRecordColumn& column : columns)
        header << column.caption;
    context.console.Out(header.join(QLatin1Char('\t')));
    QList<TStoreRecord> page;
    do {
        // The loop stops only on an empty page, so the last fetch always brings back no rows.
        if (!search.FetchPage(1000, page)) {
            context.console.Err(search.Error());
            return ExitFailed;
        }
        for (const TStoreRecord& row : std::as_const(page)) {
            QStringList cells;
            for (const TRecordColumn& column : columns)
                cells << CellText(row, column)
                             .replace(QLatin1Char('\t'), QLatin1Char(' '))
                             .replace(QLatin1Char('\n'), QLatin1Char(' '));
            context.console.Out(cells.join(QLatin1Char('\t')));
        }
    } while (!page.isEmpty());
    // The count is printed after every page has been read.
    context.console.Out(QStringLiteral("Count:") + QString::number(search.Count()));
    return ExitOk;
}

} // namespace

QList<TCommand> RecordsCommands()
{
    QList<TOption> options;
    // Each bound becomes an option that takes a T value, with both accepted forms added to its
    // description.
    for (const TBound& b : bounds)
        options.append({.name = QLatin1String(b.option),
                        .description = QLatin1String(b.description) +
                                       QStringLiteral(" (yyyy-MM-dd HH:mm:ss or the locale's form)"),
                        .value = QStringLiteral("T")});
    // The status choices are the list run maps to flags, so the parser turns away other words
    // before the flag is worked out.
    options += QList<TOption>{
        {.name = QStringLiteral("status"),
         .description = QStringLiteral("all (the default), unsent, ok or failed: every row, or the unsent, "
                                       "the accepted or the failed ones"),
         .value = QStringLiteral("STATUS"),
         .choices = statuses},
        {.name = QStringLiteral("phone"),
         .description = QStringLiteral("numbers that contain PART"),
         .value = QStringLiteral("PART")},
        {.name = QStringLiteral("xlsx"),
         .description = QStringLiteral("writes an Excel workbook instead of printing"),
         .value = QStringLiteral("FILE")},
        {.name = QStringLiteral("csv"),
         .description = QStringLiteral("prints CSV instead of tab-separated rows")},
    };
    // KIND's choices make the parser refuse anything but sms or mms.
    return {{.name = QStringLiteral("records"),
             .description =
                 QStringLiteral("the send records of SendSms or SendMms, as the record browsers search "
                                "them: tab-separated with the count, CSV, or an Excel workbook"),
             .arguments = {{.name = QStringLiteral("KIND"),
                            .description = QStringLiteral("the table: SendSms or SendMms"),
                            .choices = {QStringLiteral("sms"), QStringLiteral("mms")}}},
             .options = options,
             .run = &run}};
}
