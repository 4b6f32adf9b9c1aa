// zuvoctl start | stop | pause | continue
#include "Command.h"
#include "ServiceState.h"

#include <QEventLoop>

namespace {

int finish(TCtlContext& context, bool ok)
{
    const QString status = context.engine.Status();
    PrintOut(status);
    if (status == ServiceQueryErrorText())
        return ExitNotInstalled;
    return ok ? ExitOk : ExitFailed;
}

int signalCommand(TCtlContext& context, const QStringList& arguments, const char* name,
                  bool (TServiceManager::*request)(QString*))
{
    if (!arguments.isEmpty())
        return UsageError(*FindCommand(QLatin1String(name)), QStringLiteral("takes no arguments"));
    auto manager = context.engine.Manager();
    QString error;
    const bool ok = ((*manager).*request)(&error);
    if (!ok && !error.isEmpty())
        PrintErr(error);
    return finish(context, ok);
}

} // namespace

int RunStart(TCtlContext& context, const QStringList& arguments)
{
    if (!arguments.isEmpty())
        return UsageError(*FindCommand(QStringLiteral("start")), QStringLiteral("takes no arguments"));
    return finish(context, context.engine.Start());
}

int RunStop(TCtlContext& context, const QStringList& arguments)
{
    if (!arguments.isEmpty())
        return UsageError(*FindCommand(QStringLiteral("stop")), QStringLiteral("takes no arguments"));
    QEventLoop loop;
    QObject::connect(&context.engine, &TEngineControl::stopFinished, &loop, &QEventLoop::quit);
    const bool accepted = context.engine.Stop(true);
    if (context.engine.IsStopping())
        loop.exec();
    // An engine that was stopping or stopped already is stopped as asked.
    return finish(context, accepted || context.engine.Status() == ServiceStateText(TServiceState::Stopped));
}

int RunPause(TCtlContext& context, const QStringList& arguments)
{
    return signalCommand(context, arguments, "pause", &TServiceManager::Pause);
}

int RunContinue(TCtlContext& context, const QStringList& arguments)
{
    return signalCommand(context, arguments, "continue", &TServiceManager::Continue);
}
