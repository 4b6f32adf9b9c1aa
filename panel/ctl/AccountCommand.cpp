// zuvoctl account register|unregister|charge|passwd|info: the account dialogs from a shell. Passwords
// come from standard input, one per line, never from the arguments.
#include "AccountOperations.h"
#include "Command.h"
#include "TDM.h"

#include <QEventLoop>
#include <QMap>
#include <QTextStream>

#include <cstdio>

namespace {

// The next line of standard input, without its line end.
QString readSecret()
{
    static QTextStream in(stdin);
    return in.readLine();
}

// Options "--name VALUE" of a command line; false when one lacks its value or is unknown.
bool takeOptions(QStringList arguments, const QMap<QString, QString*>& options, QStringList& rest)
{
    while (!arguments.isEmpty()) {
        const QString word = arguments.takeFirst();
        if (!word.startsWith(QLatin1String("--"))) {
            rest << word;
            continue;
        }
        QString* target = options.value(word);
        if (!target || arguments.isEmpty())
            return false;
        *target = arguments.takeFirst();
    }
    return true;
}

} // namespace

int RunAccount(TCtlContext& context, const QStringList& arguments)
{
    const TCommand& self = *FindCommand(QStringLiteral("account"));
    if (arguments.isEmpty())
        return UsageError(self, QStringLiteral("which operation?"));
    const QString operation = arguments.first();
    QStringList rest = arguments.mid(1);
    TDM dataModule(context.settings);
    TAccountOperations account(context.settings, dataModule, context.prompt);
    const auto run = [](const std::function<void()>& action) {
        return RunAction(action) ? ExitOk : ExitFailed;
    };

    if (operation == QLatin1String("register")) {
        TRegistration f;
        QStringList words;
        if (!takeOptions(rest,
                         {{QStringLiteral("--name"), &f.corpName},
                          {QStringLiteral("--contact"), &f.linkMan},
                          {QStringLiteral("--tel"), &f.tel},
                          {QStringLiteral("--mobile"), &f.mobile},
                          {QStringLiteral("--email"), &f.email},
                          {QStringLiteral("--memo"), &f.memo}},
                         words) ||
            words.size() != 1)
            return UsageError(self, QStringLiteral("register CORPID --name N --contact C --mobile M ..."));
        f.corpId = words.first();
        f.password = readSecret();
        return run([&] { account.Register(f); });
    }
    if (operation == QLatin1String("unregister") && rest.isEmpty()) {
        bool removed = false;
        const int status = run([&] { removed = account.Unregister(); });
        if (!removed)
            return ExitFailed;
        // As the panel does: the engine's service stops, every engine process of the folder ends.
        QEventLoop loop;
        QObject::connect(&context.engine, &TEngineControl::stopFinished, &loop, &QEventLoop::quit);
        context.engine.Stop(false);
        if (context.engine.IsStopping())
            loop.exec();
        ShowInfo(context.prompt, QStringLiteral("注销成功"));
        return status;
    }
    if (operation == QLatin1String("charge")) {
        const bool mms = rest.removeAll(QStringLiteral("--mms")) > 0;
        if (rest.size() != 1)
            return UsageError(self, QStringLiteral("charge CARD [--mms]"));
        QString card = rest.first();
        QString cardPassword = readSecret();
        bool accepted = false;
        const int status = run([&] { accepted = account.ChargeUp(card, cardPassword, mms); });
        return accepted ? status : ExitFailed;
    }
    if (operation == QLatin1String("passwd") && rest.isEmpty()) {
        QString oldPassword = readSecret();
        QString newPassword = readSecret();
        QString repeated = readSecret();
        if (repeated.isNull())
            repeated = newPassword;
        return run([&] { account.ChangePassword(oldPassword, newPassword, repeated); });
    }
    if (operation == QLatin1String("info") && rest.isEmpty()) {
        QString text;
        bool refused = false;
        run([&] { text = account.AccountInfo(&refused); });
        if (text.isEmpty())
            return ExitFailed;
        text = text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).trimmed();
        if (refused) {
            PrintErr(text.replace(QLatin1Char('\n'), QLatin1Char(' ')));
            return ExitFailed;
        }
        PrintOut(text);
        return ExitOk;
    }
    return UsageError(self,
                      QStringLiteral("unknown operation or arguments: ") + arguments.join(QLatin1Char(' ')));
}
