// zuvoctl check [--pause SECONDS]
#include "Command.h"
#include "MainPanel.h"
#include "ServiceState.h"

#include <QEventLoop>

namespace {

int run(TCtlContext& context, const TCommandLine& line)
{
    // The default is a 10-second pause between the stop and the start; a non-numeric or negative
    // value is a usage error raised before anything is done.
    int pauseSeconds = 10;
    if (line.IsSet(QStringLiteral("pause"))) {
        bool ok = false;
        pauseSeconds = line.Value(QStringLiteral("pause")).toInt(&ok);
        if (!ok || pauseSeconds < 0)
            throw TUsageError{QStringLiteral("--pause takes a number of seconds")};
    }
    TMainPanel panel(context.settings, context.prompt);
    // Seconds are converted to milliseconds: --pause 10 gives 10000.
    panel.SetRestartPause(pauseSeconds * 1000);
    QEventLoop loop;
    bool done = false;
    bool startFailed = false;
    QObject::connect(&panel.Engine(), &TEngineControl::startFinished, &loop,
                     [&](bool started) { startFailed = !started; });
    // The done flag covers a check that finishes inside RunStallCheck itself. Its signal has then
    // already fired, so exec() would wait forever.
    QObject::connect(&panel, &TMainPanel::stallCheckDone, &loop, [&] {
        done = true;
        loop.quit();
    });
    const TStallCheck::Outcome outcome = panel.RunStallCheck();
    if (!done)
        loop.exec();
    // Every log line of the check is printed, whatever the outcome.
    for (const QString& checkLine : panel.LastCheckLines())
        context.console.Out(checkLine);
    switch (outcome) {
    case TStallCheck::Outcome::NotInstalled:
        context.console.Err(QStringLiteral("服务状态:") + ServiceQueryErrorText());
        return ExitNotInstalled;
    case TStallCheck::Outcome::Failed:
        return ExitFailed;
    case TStallCheck::Outcome::Start:
    case TStallCheck::Outcome::Restart:
        // The start's message is on standard error already.
        return startFailed ? ExitFailed : ExitOk;
    // Nothing covers a running engine with nothing stalled, which exits 0.
    default:
        return ExitOk;
    }
}

} // namespace

QList<TCommand> CheckCommands()
{
    return {
        {.name = QStringLiteral("check"),
         .description =
             QStringLiteral("runs one stall check now, as the panel runs it every five minutes, and "
                            "prints what it did"),
         .options = {{.name = QStringLiteral("pause"),
                      .description = QStringLiteral("seconds between the engine's stop and its start when it "
                                                    "restarts the engine (10)"),
                      .value = QStringLiteral("SECONDS")}},
         .run = &run}};
}
