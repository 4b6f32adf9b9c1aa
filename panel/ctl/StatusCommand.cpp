// zuvoctl status [--json]: the service state and which engine holds the store's lease
#include "Command.h"
#include "EngineReport.h"
#include "ServiceState.h"

#include <QJsonDocument>

namespace {

int run(TCtlContext& context, const TCommandLine& line)
{
    const QString status = context.engine.Status();
    const TEngineReport report = MakeEngineReport(context.settings, status, QDateTime::currentDateTime());
    if (line.IsSet(QStringLiteral("json"))) {
        context.console.Out(
            QString::fromUtf8(QJsonDocument(report.ToJson()).toJson(QJsonDocument::Indented)).trimmed());
    } else {
        context.console.Out(status);
        // Which engine sends on the store: this one, another one (where), or none.
        context.console.Out(
            QStringLiteral("引擎租约:") +
            (report.lease ? report.lease->Text() : QStringLiteral("无法读取 ") + report.storeError));
    }
    if (status == ServiceQueryErrorText())
        return ExitNotInstalled;
    return status == ServiceUnknownText() ? ExitFailed : ExitOk;
}

} // namespace

QList<TCommand> StatusCommands()
{
    return {{.name = QStringLiteral("status"),
             .description =
                 QStringLiteral("the engine service's status and which engine holds the store's lease"),
             .options = {{.name = QStringLiteral("json"),
                          .description =
                              QStringLiteral("as JSON, with the waiting rows, the age of the oldest and "
                                             "the last log line")}},
             .run = &run}};
}
