// zuvoctl start | stop | pause | continue
#include "Command.h"
#include "ServiceState.h"

#include <QEventLoop>

namespace {

// Prints the service status after every request. A status equal to the query-error text gives exit
// 3 whatever ok is; otherwise ok decides between 0 and 1.
int finish(TCtlContext& context, bool ok)
{
    const QString status = context.engine.Status();
    context.console.Out(status);
    if (status == ServiceQueryErrorText())
        return ExitNotInstalled;
    return ok ? ExitOk : ExitFailed;
}

// One function serves pause and continue: the template argument picks the TServiceManager member
// called through the engine's manager.
template <bool (TServiceManager::*request)(QString*)>
int signalService(TCtlContext& context, const TCommandLine&)
{
    auto manager = context.engine.Manager();
    QString error;
    const bool ok = ((*manager).*request)(&error);
    // An error is printed only when the request failed and returned text; the status line follows
    // either way.
    if (!ok && !error.isEmpty())
        context.console.Err(error);
    return finish(context, ok);
}

int start(TCtlContext& context, const TCommandLine&)
{
    return finish(context, context.engine.Start());
}

int stop(TCtlContext& context, const TCommandLine&)
{
    QEventLoop loop;
    // Wired before Stop is called. The loop runs only while the engine reports stopping, and
    // stopFinished ends it.
    QObject::connect(&context.engine, &TEngineControl::stopFinished, &loop, &QEventLoop::quit);
    const bool accepted = context.engine.Stop(true);
    if (context.engine.IsStopping())
        loop.exec();
    // An engine that was stopping or stopped already is stopped as asked.
    return finish(context, accepted || context.engine.Status() == ServiceStateText(TServiceState::Stopped));
}

} // namespace

QList<TCommand> ServiceCommands()
{
    return {
        {.name = QStringLiteral("start"),
         .description = QStringLiteral("starts the engine service (installs it first when it is missing)"),
         .run = &start},
        {.name = QStringLiteral("stop"),
         .description =
             QStringLiteral("stops the engine service and ends every engine process of the program folder"),
         .run = &stop},
        {.name = QStringLiteral("pause"),
         .description = QStringLiteral("pauses the engine service"),
         .run = &signalService<&TServiceManager::Pause>},
        {.name = QStringLiteral("continue"),
         .description = QStringLiteral("lets a paused engine service go on"),
         .run = &signalService<&TServiceManager::Continue>},
    };
}
