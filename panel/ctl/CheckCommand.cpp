// zuvoctl check [--pause SECONDS]
#include "Command.h"
#include "MainPanel.h"
#include "ServiceState.h"

#include <QEventLoop>

int RunCheck(TCtlContext& context, const QStringList& arguments)
{
    const TCommand& self = *FindCommand(QStringLiteral("check"));
    int pauseSeconds = 10;
    if (!arguments.isEmpty()) {
        bool ok = false;
        if (arguments.size() == 2 && arguments[0] == QLatin1String("--pause"))
            pauseSeconds = arguments[1].toInt(&ok);
        if (!ok || pauseSeconds < 0)
            return UsageError(self, QStringLiteral("--pause takes a number of seconds"));
    }
    TMainPanel panel(context.settings, context.prompt);
    panel.SetRestartPause(pauseSeconds * 1000);
    QEventLoop loop;
    bool done = false;
    bool startFailed = false;
    QObject::connect(&panel.Engine(), &TEngineControl::startFinished, &loop,
                     [&](bool started) { startFailed = !started; });
    QObject::connect(&panel, &TMainPanel::stallCheckDone, &loop, [&] {
        done = true;
        loop.quit();
    });
    const TStallCheck::Outcome outcome = panel.RunStallCheck();
    if (!done)
        loop.exec();
    for (const QString& line : panel.LastCheckLines())
        PrintOut(line);
    switch (outcome) {
    case TStallCheck::Outcome::NotInstalled:
        PrintErr(QStringLiteral("服务状态:") + ServiceQueryErrorText());
        return ExitNotInstalled;
    case TStallCheck::Outcome::Failed:
        return ExitFailed;
    case TStallCheck::Outcome::Start:
    case TStallCheck::Outcome::Restart:
        // The start's message is on standard error already.
        return startFailed ? ExitFailed : ExitOk;
    default:
        return ExitOk;
    }
}
