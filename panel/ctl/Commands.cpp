#include "Command.h"

int RunStatus(TCtlContext& context, const QStringList& arguments);
int RunStart(TCtlContext& context, const QStringList& arguments);
int RunStop(TCtlContext& context, const QStringList& arguments);
int RunPause(TCtlContext& context, const QStringList& arguments);
int RunContinue(TCtlContext& context, const QStringList& arguments);
int RunLog(TCtlContext& context, const QStringList& arguments);
int RunCheck(TCtlContext& context, const QStringList& arguments);
int RunSettings(TCtlContext& context, const QStringList& arguments);
int RunDb(TCtlContext& context, const QStringList& arguments);
int RunAccount(TCtlContext& context, const QStringList& arguments);
int RunAbout(TCtlContext& context, const QStringList& arguments);
int RunSendSms(TCtlContext& context, const QStringList& arguments);
int RunSendMms(TCtlContext& context, const QStringList& arguments);
int RunRecords(TCtlContext& context, const QStringList& arguments);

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
        {"settings",
         "shows the settings of the settings dialog (passwords masked), or sets some of them with the "
         "dialog's checks, all or none (PROXYPASS=- reads the proxy password from standard input)",
         "show | set KEY=VALUE...", &RunSettings},
        {"db",
         "tests the store's connection, or creates the four message tables from sql/ (dropping them "
         "first in the numbered form; --yes answers the question)",
         "test | create-tables [--yes]", &RunDb},
        {"account",
         "the gateway account: register (password on standard input), unregister (stops the engine), charge "
         "a card (card password on standard input), passwd (old, new and repeated password on standard "
         "input), info",
         "register CORPID --name N --contact C --mobile M [--tel T] [--email E] [--memo M] | unregister "
         "[--yes] | charge CARD [--mms] | passwd | info",
         &RunAccount},
        {"send-sms",
         "sends one test SMS straight to the gateway (TIME: yyyy-MM-dd HH:mm:ss or the locale's form)",
         "PHONE TEXT [--ext X] [--at TIME]", &RunSendSms},
        {"send-mms", "sends one test MMS content package straight to the gateway",
         "PHONE TITLE FILE [--ext X] [--at TIME]", &RunSendMms},
        {"records",
         "the send records of SendSms or SendMms, as the record browsers search them; tab-separated with the "
         "count, or CSV, or an Excel workbook",
         "sms|mms [--sent-from T] [--sent-to T] [--delay-from T] [--delay-to T] [--status "
         "all|unsent|ok|failed] "
         "[--phone PART] [--xlsx FILE | --csv]",
         &RunRecords},
        {"about", "the version, the machine's facts and the installation's info.txt", "", &RunAbout},
    };
    return commands;
}
