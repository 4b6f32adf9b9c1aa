// zuvoctl about: the about box's lines (the processor clock is measured over one second).
#include "AboutInfo.h"
#include "Command.h"
#include "Global.h"

namespace {

// Prints a fixed first line, then the about box's lines, as the panel shows them.
int run(TCtlContext& context, const TCommandLine&)
{
    QString error;
    const QStringList lines =
        AboutLines(QStringLiteral(ZUVO_VERSION_TEXT), GetHostNameAndIP(), MeasureCpuMHz(),
                   PhysicalMemoryMiB(), context.settings.AppPath, &error);
    context.console.Out(QStringLiteral("zuzuv3.5"));
    for (const QString& line : lines)
        context.console.Out(line);
    // A problem reading the installation's info.txt is reported after all the lines are printed,
    // and the command then exits 1.
    if (!error.isEmpty()) {
        context.console.Err(QStringLiteral("info.txt: ") + error);
        return ExitFailed;
    }
    return ExitOk;
}

} // namespace

// Registers the one command, about, which takes no arguments or options.
QList<TCommand> AboutCommands()
{
    return {
        {.name = QStringLiteral("about"),
         .description = QStringLiteral("the version, the machine's facts and the installation's info.txt"),
         .run = &run}};
}
