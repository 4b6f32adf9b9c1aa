// zuvoctl send-sms PHONE TEXT [--ext X] [--at TIME] ; zuvoctl send-mms PHONE TITLE FILE [--ext X] [--at TIME]
#include "Command.h"
#include "GatewayTransport.h"
#include "Global.h"
#include "TDM.h"
#include "TestSend.h"

namespace {

// The options both test dialogs have.
QList<TOption> sendOptions()
{
    return {{.name = QStringLiteral("ext"),
             .description = QStringLiteral("the extension code"),
             .value = QStringLiteral("X")},
            {.name = QStringLiteral("at"),
             .description = QStringLiteral("sent at this time instead of at once: yyyy-MM-dd HH:mm:ss or the "
                                           "locale's form"),
             .value = QStringLiteral("TIME")}};
}

// The extension code and the scheduled time of a test message from its options.
void takeOptions(const TCommandLine& line, QString& ext, std::optional<QString>& at)
{
    ext = line.Value(QStringLiteral("ext"));
    if (line.IsSet(QStringLiteral("at")))
        at = line.Value(QStringLiteral("at"));
}

// The answer shown by the dialogs counts as accepted when it is one of their success texts.
int outcome(const TStderrPrompt& prompt, bool ended)
{
    if (ended)
        return ExitFailed;
    return prompt.lastInfo == QStringLiteral("测试成功") || prompt.lastInfo == QStringLiteral("发送成功")
               ? ExitOk
               : ExitFailed;
}

int sendSms(TCtlContext& context, const TCommandLine& line)
{
    TTestSms sms;
    sms.phone = line.Argument(0);
    sms.content = line.Argument(1);
    takeOptions(line, sms.ext, sms.scheduled);
    TDM dataModule(context.settings);
    TTestSender sender(context.settings, dataModule, context.prompt);
    const bool ended = !RunAction([&] { sender.SendSms(sms); });
    return outcome(context.prompt, ended);
}

int sendMms(TCtlContext& context, const TCommandLine& line)
{
    TTestMms mms;
    mms.phone = line.Argument(0);
    mms.title = line.Argument(1);
    mms.file = line.Argument(2);
    takeOptions(line, mms.ext, mms.scheduled);
    TDM dataModule(context.settings);
    TTestSender sender(context.settings, dataModule, context.prompt);
    QString size;
    const bool ended = !RunAction([&] { sender.SendMms(mms, &size); });
    if (!size.isEmpty())
        context.console.Out(size);
    // The web service answers an MMS with its own text: a number is its acceptance.
    if (!ended && TransportOf(context.settings) == TTransport::WebService) {
        bool number = false;
        context.prompt.lastInfo.toLongLong(&number);
        return number && !context.prompt.lastInfo.startsWith(QLatin1Char('-')) ? ExitOk : ExitFailed;
    }
    return outcome(context.prompt, ended);
}

} // namespace

QList<TCommand> SendCommands()
{
    const TArgument phone{.name = QStringLiteral("PHONE"),
                          .description = QStringLiteral("the receiver's mobile number")};
    return {
        {.name = QStringLiteral("send-sms"),
         .description =
             QStringLiteral("sends one test SMS straight to the gateway, without the message store"),
         .arguments = {phone, {.name = QStringLiteral("TEXT"), .description = QStringLiteral("the message")}},
         .options = sendOptions(),
         .run = &sendSms},
        {.name = QStringLiteral("send-mms"),
         .description = QStringLiteral("sends one test MMS content package straight to the gateway"),
         .arguments = {phone,
                       {.name = QStringLiteral("TITLE"),
                        .description = QStringLiteral("the message's title")},
                       {.name = QStringLiteral("FILE"),
                        .description = QStringLiteral("the content package (.tms)")}},
         .options = sendOptions(),
         .run = &sendMms},
    };
}
