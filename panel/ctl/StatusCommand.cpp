// zuvoctl status [--lease] [--json]: the service state, which engine holds the store's lease, the figures
#include "Command.h"
#include "EngineReport.h"
#include "ServiceState.h"

#include <QJsonDocument>

namespace {

int run(TCtlContext& context, const TCommandLine& line)
{
    const QString status = context.engine.Status();
    if (line.IsSet(QStringLiteral("json"))) {
        const TEngineReport report = MakeEngineReport(context.settings, status, QDateTime::currentDateTime());
        context.console.Out(
            QString::fromUtf8(QJsonDocument(report.ToJson()).toJson(QJsonDocument::Indented)).trimmed());
    } else {
        // The state alone stays one line, as scripts read it.
        context.console.Out(status);
        if (line.IsSet(QStringLiteral("lease"))) {
            // Which engine sends on the store: this one, another one (where), or none.
            const TEngineReport report =
                MakeEngineReport(context.settings, status, QDateTime::currentDateTime());
            context.console.Out(
                QStringLiteral("引擎租约:") +
                (report.lease ? report.lease->Text() : QStringLiteral("无法读取 ") + report.storeError));
        }
    }
    if (status == ServiceQueryErrorText())
        return ExitNotInstalled;
    return status == ServiceUnknownText() ? ExitFailed : ExitOk;
}

} // namespace

QList<TCommand> StatusCommands()
{
    return {
        {.name = QStringLiteral("status"),
         .description =
             QStringLiteral("the engine service's status and which engine holds the store's lease"),
         .options = {{.name = QStringLiteral("lease"),
                      .description = QStringLiteral("a second line: which engine holds the store's lease")},
                     {.name = QStringLiteral("json"),
                      .description =
                          QStringLiteral("as JSON, with the waiting rows, the age of the oldest, "
                                         "the last log line, the lease and the engine's figures")}},
         .run = &run}};
}
