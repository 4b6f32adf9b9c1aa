// The table of zuvoctl's commands, in the order of the help; each command's file declares its own.
#include "Command.h"

QList<TCommand> StatusCommands();
QList<TCommand> ServiceCommands();
QList<TCommand> LogCommands();
QList<TCommand> CheckCommands();
QList<TCommand> SettingsCommands();
QList<TCommand> DbCommands();
QList<TCommand> AccountCommands();
QList<TCommand> SendCommands();
QList<TCommand> RecordsCommands();
QList<TCommand> AboutCommands();

const QList<TCommand>& Commands()
{
    static const QList<TCommand> commands = [] {
        QList<TCommand> all;
        for (const auto declare :
             {&StatusCommands, &ServiceCommands, &LogCommands, &CheckCommands, &SettingsCommands, &DbCommands,
              &AccountCommands, &SendCommands, &RecordsCommands, &AboutCommands})
            all += declare();
        return all;
    }();
    return commands;
}
