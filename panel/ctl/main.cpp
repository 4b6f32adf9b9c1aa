// zuvoctl: the control panel's operations from a shell, for administrators and scripts.
#include "Command.h"
#include "Global.h"

#include <QCoreApplication>

#include <sys/stat.h>

namespace {

void printHelp()
{
    PrintOut(QStringLiteral("usage: zuvoctl COMMAND [ARGUMENTS]   (zuvoctl COMMAND --help for one command)\n"
                            "The program folder is zuvoctl's own, or $ZUVO_HOME.\n"));
    for (const TCommand& command : Commands())
        PrintOut(QStringLiteral("  %1 %2\n      %3")
                     .arg(QLatin1String(command.name), QLatin1String(command.usage),
                          QLatin1String(command.summary)));
    PrintOut(
        QStringLiteral("\nexit status: 0 done, 1 failed or refused, 2 bad usage, 3 service not installed"));
}

} // namespace

int main(int argc, char** argv)
{
    // What it creates in the program folder (the store file, Setting.ini) stays the service's group's
    // to read and write, whoever of the group runs it.
    ::umask(0007);
    QCoreApplication app(argc, argv);
    QStringList arguments = QCoreApplication::arguments().mid(1);
    if (arguments.isEmpty() || arguments.first() == QLatin1String("--help") ||
        arguments.first() == QLatin1String("-h")) {
        printHelp();
        return arguments.isEmpty() ? ExitUsage : ExitOk;
    }
    const QString name = arguments.takeFirst();
    const TCommand* command = FindCommand(name);
    if (!command) {
        PrintErr(QStringLiteral("zuvoctl: unknown command \"%1\" (zuvoctl --help lists them)").arg(name));
        return ExitUsage;
    }
    if (arguments.contains(QStringLiteral("--help"))) {
        PrintOut(QStringLiteral("usage: zuvoctl %1 %2\n%3")
                     .arg(QLatin1String(command->name), QLatin1String(command->usage),
                          QLatin1String(command->summary)));
        return ExitOk;
    }
    TStderrPrompt prompt;
    prompt.assumeYes = arguments.removeAll(QStringLiteral("--yes")) > 0;
    TGlobal settings(TGlobal::Role::Panel);
    Global = &settings;
    TEngineControl engine(settings.AppPath, prompt);
    TCtlContext context{settings, prompt, engine};
    const int status = command->run(context, arguments);
    Global = nullptr;
    return status;
}
