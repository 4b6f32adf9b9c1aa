// zuvoctl status [--json]
#include "Command.h"
#include "EngineReport.h"
#include "ServiceState.h"

#include <QJsonDocument>

int RunStatus(TCtlContext& context, const QStringList& arguments)
{
    const bool json = arguments == QStringList{QStringLiteral("--json")};
    if (!arguments.isEmpty() && !json)
        return UsageError(*FindCommand(QStringLiteral("status")), QStringLiteral("unknown argument"));
    const QString status = context.engine.Status();
    if (json) {
        const TEngineReport report = MakeEngineReport(context.settings, status, QDateTime::currentDateTime());
        PrintOut(QString::fromUtf8(QJsonDocument(report.ToJson()).toJson(QJsonDocument::Indented)).trimmed());
    } else {
        PrintOut(status);
    }
    if (status == ServiceQueryErrorText())
        return ExitNotInstalled;
    return status == ServiceUnknownText() ? ExitFailed : ExitOk;
}
