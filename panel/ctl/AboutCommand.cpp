// zuvoctl about: the about box's lines (the processor clock is measured over one second).
#include "AboutInfo.h"
#include "Command.h"
#include "Global.h"

int RunAbout(TCtlContext& context, const QStringList& arguments)
{
    if (!arguments.isEmpty())
        return UsageError(*FindCommand(QStringLiteral("about")), QStringLiteral("takes no arguments"));
    QString error;
    const QStringList lines =
        AboutLines(QStringLiteral(ZUVO_VERSION_TEXT), GetHostNameAndIP(), MeasureCpuMHz(),
                   PhysicalMemoryMiB(), context.settings.AppPath, &error);
    PrintOut(QStringLiteral("zuzuv3.5"));
    for (const QString& line : lines)
        PrintOut(line);
    if (!error.isEmpty()) {
        PrintErr(QStringLiteral("info.txt: ") + error);
        return ExitFailed;
    }
    return ExitOk;
}
