// zuvoctl status [--json]: the service state and which engine holds the store's lease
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
    const TEngineReport report = MakeEngineReport(context.settings, status, QDateTime::currentDateTime());
    if (json) {
        PrintOut(QString::fromUtf8(QJsonDocument(report.ToJson()).toJson(QJsonDocument::Indented)).trimmed());
    } else {
        PrintOut(status);
        // Which engine sends on the store: this one, another one (where), or none.
        PrintOut(QStringLiteral("引擎租约:") +
                 (report.lease ? report.lease->Text() : QStringLiteral("无法读取 ") + report.storeError));
    }
    if (status == ServiceQueryErrorText())
        return ExitNotInstalled;
    return status == ServiceUnknownText() ? ExitFailed : ExitOk;
}
