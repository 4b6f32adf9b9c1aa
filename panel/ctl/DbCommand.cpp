// zuvoctl db test | db create-tables [--yes]
#include "Command.h"
#include "DatabaseTools.h"
#include "Global.h"
#include "SettingsForm.h"

namespace {

int test(TCtlContext& context, const TCommandLine&)
{
    TDatabaseTools tools(context.settings.AppPath, context.prompt);
    QString connStr = context.settings.ConnStr;
    // The exit status depends only on whether RunAction got through the test, since the test gives
    // back no value here.
    return RunAction([&] { tools.TestConnection(connStr); }) ? ExitOk : ExitFailed;
}

int createTables(TCtlContext& context, const TCommandLine& line)
{
    // Set on the shared prompt before the tools are built, so --yes answers their questions
    // without asking.
    context.prompt.assumeYes = line.IsSet(YesOption().name);
    TDatabaseTools tools(context.settings.AppPath, context.prompt);
    QString connStr = context.settings.ConnStr;
    bool created = false;
    RunAction([&] {
        // The second argument says whether the stored type is one of the listed ones, worked out
        // the way the settings dialog does it.
        created = tools.CreateTables(context.settings.DBTYPE, IsListedDatabaseType(context.settings.DBTYPE),
                                     connStr);
    });
    // Success needs RunAction to get through and CreateTables to return true; created stays false
    // when the action stops early.
    return created ? ExitOk : ExitFailed;
}

} // namespace

QList<TCommand> DbCommands()
{
    return {
        {.name = QStringLiteral("db test"),
         .description = QStringLiteral("tests the connection to the message store"),
         .run = &test},
        {.name = QStringLiteral("db create-tables"),
         .description =
             QStringLiteral("creates the four message tables from the scripts in sql/ (dropping them first "
                            "in the numbered form, after a question)"),
         .options = {YesOption()},
         .run = &createTables},
    };
}
