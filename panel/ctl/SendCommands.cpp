// zuvoctl send-sms PHONE TEXT [--ext X] [--at TIME] ; zuvoctl send-mms PHONE TITLE FILE [--ext X] [--at TIME]
#include "Command.h"
#include "GatewayTransport.h"
#include "Global.h"
#include "TDM.h"
#include "TestSend.h"

namespace {

// Splits "--ext X" and "--at TIME" off the words; false on an unknown option or a missing value.
bool options(QStringList words, QStringList& positional, QString& ext, std::optional<QString>& at)
{
    while (!words.isEmpty()) {
        const QString word = words.takeFirst();
        if (word == QLatin1String("--ext") || word == QLatin1String("--at")) {
            if (words.isEmpty())
                return false;
            if (word == QLatin1String("--ext"))
                ext = words.takeFirst();
            else
                at = words.takeFirst();
        } else if (word.startsWith(QLatin1String("--"))) {
            return false;
        } else {
            positional << word;
        }
    }
    return true;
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

} // namespace

int RunSendSms(TCtlContext& context, const QStringList& arguments)
{
    const TCommand& self = *FindCommand(QStringLiteral("send-sms"));
    QStringList words;
    TTestSms sms;
    if (!options(arguments, words, sms.ext, sms.scheduled) || words.size() != 2)
        return UsageError(self, QStringLiteral("PHONE and TEXT"));
    sms.phone = words[0];
    sms.content = words[1];
    TDM dataModule(context.settings);
    TTestSender sender(context.settings, dataModule, context.prompt);
    const bool ended = !RunAction([&] { sender.SendSms(sms); });
    return outcome(context.prompt, ended);
}

int RunSendMms(TCtlContext& context, const QStringList& arguments)
{
    const TCommand& self = *FindCommand(QStringLiteral("send-mms"));
    QStringList words;
    TTestMms mms;
    if (!options(arguments, words, mms.ext, mms.scheduled) || words.size() != 3)
        return UsageError(self, QStringLiteral("PHONE, TITLE and FILE"));
    mms.phone = words[0];
    mms.title = words[1];
    mms.file = words[2];
    TDM dataModule(context.settings);
    TTestSender sender(context.settings, dataModule, context.prompt);
    QString size;
    const bool ended = !RunAction([&] { sender.SendMms(mms, &size); });
    if (!size.isEmpty())
        PrintOut(size);
    // The web service answers an MMS with its own text: a number is its acceptance.
    if (!ended && TransportOf(context.settings) == TTransport::WebService) {
        bool number = false;
        context.prompt.lastInfo.toLongLong(&number);
        return number && !context.prompt.lastInfo.startsWith(QLatin1Char('-')) ? ExitOk : ExitFailed;
    }
    return outcome(context.prompt, ended);
}
