#include "Command.h"

int RunStatus(TCtlContext& context, const QStringList& arguments);
int RunStart(TCtlContext& context, const QStringList& arguments);
int RunStop(TCtlContext& context, const QStringList& arguments);
int RunPause(TCtlContext& context, const QStringList& arguments);
int RunContinue(TCtlContext& context, const QStringList& arguments);
int RunLog(TCtlContext& context, const QStringList& arguments);
int RunCheck(TCtlContext& context, const QStringList& arguments);

const QList<TCommand>& Commands()
{
    static const QList<TCommand> commands{
        {"status", "the engine service's status; --json adds the waiting rows and the last log line",
         "[--json]", &RunStatus},
        {"start", "starts the engine service (installs it first when it is missing)", "", &RunStart},
        {"stop", "stops the engine service and ends every engine process of the program folder", "",
         &RunStop},
        {"pause", "pauses the engine service", "", &RunPause},
        {"continue", "lets a paused engine service go on", "", &RunContinue},
        {"log", "prints today's log; -f follows it as it grows", "[-f]", &RunLog},
        {"check", "runs one stall check now and prints what it did", "[--pause SECONDS]", &RunCheck},
    };
    return commands;
}
