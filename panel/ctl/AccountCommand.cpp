// zuvoctl account register|unregister|charge|passwd|info: the account dialogs from a shell. Passwords
// come from standard input, one per line, never from the arguments.
#include "AccountOperations.h"
#include "Command.h"
#include "TDM.h"

#include <QEventLoop>

namespace {

// Maps the action's result to exit status 0 or 1.
int outcome(const std::function<void()>& action)
{
    return RunAction(action) ? ExitOk : ExitFailed;
}

// The registration dialog's fields and the options that fill them.
struct TField
{
    const char* option;
    QString TRegistration::*field;
    const char* value;
    const char* description;
    bool needed;
};
const TField registrationFields[] = {
    {"name", &TRegistration::corpName, "N", "the company's name", true},
    {"contact", &TRegistration::linkMan, "C", "the contact person", true},
    {"mobile", &TRegistration::mobile, "M", "the contact's mobile number", true},
    {"tel", &TRegistration::tel, "T", "a telephone number", false},
    {"email", &TRegistration::email, "E", "an e-mail address", false},
    {"memo", &TRegistration::memo, "M", "a note for the gateway", false},
};

int registerAccount(TCtlContext& context, const TCommandLine& line)
{
    TRegistration fields;
    fields.corpId = line.Argument(0);
    for (const TField& f : registrationFields)
        fields.*f.field = line.Value(QLatin1String(f.option));
    // The password is the first line of standard input, so it never appears in the arguments.
    fields.password = context.console.ReadLine();
    TDM dataModule(context.settings);
    TAccountOperations account(context.settings, dataModule, context.prompt);
    return outcome([&] { account.Register(fields); });
}

int unregister(TCtlContext& context, const TCommandLine& line)
{
    // The unregister question is answered OK only when --yes was given; otherwise Confirm answers
    // Cancel.
    context.prompt.assumeYes = line.IsSet(YesOption().name);
    TDM dataModule(context.settings);
    TAccountOperations account(context.settings, dataModule, context.prompt);
    bool removed = false;
    const int status = outcome([&] { removed = account.Unregister(); });
    // The engine is stopped only when the account was actually removed; a cancelled or refused
    // unregister exits 1 here.
    if (!removed)
        return ExitFailed;
    // As the panel does: the engine's service stops, every engine process of the folder ends.
    QEventLoop loop;
    QObject::connect(&context.engine, &TEngineControl::stopFinished, &loop, &QEventLoop::quit);
    context.engine.Stop(false);
    // The loop waits only while a stop is still under way, so a stop that has already ended does
    // not leave the loop waiting for a signal.
    if (context.engine.IsStopping())
        loop.exec();
    ShowInfo(context.prompt, QStringLiteral("注销成功"));
    return status;
}

// The card number comes from the argument and its password from the first line of standard input.
// --mms marks the card as an MMS card.
int charge(TCtlContext& context, const TCommandLine& line)
{
    QString card = line.Argument(0);
    QString cardPassword = context.console.ReadLine();
    TDM dataModule(context.settings);
    TAccountOperations account(context.settings, dataModule, context.prompt);
    bool accepted = false;
    const int status =
        outcome([&] { accepted = account.ChargeUp(card, cardPassword, line.IsSet(QStringLiteral("mms"))); });
    // A gateway that did not accept the card makes the exit status 1, even when the action itself
    // ran to its end.
    return accepted ? status : ExitFailed;
}

int passwd(TCtlContext& context, const TCommandLine&)
{
    QString oldPassword = context.console.ReadLine();
    QString newPassword = context.console.ReadLine();
    QString repeated = context.console.ReadLine();
    // The third line is optional: when no repeat can be read, the new password counts as repeated,
    // so the two always match.
    if (repeated.isNull())
        repeated = newPassword;
    TDM dataModule(context.settings);
    TAccountOperations account(context.settings, dataModule, context.prompt);
    return outcome([&] { account.ChangePassword(oldPassword, newPassword, repeated); });
}

int info(TCtlContext& context, const TCommandLine&)
{
    TDM dataModule(context.settings);
    TAccountOperations account(context.settings, dataModule, context.prompt);
    QString text;
    bool refused = false;
    outcome([&] { text = account.AccountInfo(&refused); });
    // An empty text means the query gave nothing to print, which makes the exit status 1.
    if (text.isEmpty())
        return ExitFailed;
    // Windows line ends are made plain and the edges trimmed before printing.
    text = text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).trimmed();
    // A refusal is printed to standard error on one line, with its line breaks turned into spaces.
    if (refused) {
        context.console.Err(text.replace(QLatin1Char('\n'), QLatin1Char(' ')));
        return ExitFailed;
    }
    context.console.Out(text);
    return ExitOk;
}

// The usage and help of account register come from the same table that fills the fields, so the
// two cannot drift apart.
QList<TOption> registrationOptions()
{
    QList<TOption> options;
    for (const TField& f : registrationFields)
        options.append({.name = QLatin1String(f.option),
                        .description = QLatin1String(f.description),
                        .value = QLatin1String(f.value),
                        .needed = f.needed});
    return options;
}

} // namespace

// Registers the five account operations; each builds its own data module and account operations on
// the shared settings and prompt.
QList<TCommand> AccountCommands()
{
    return {
        {.name = QStringLiteral("account register"),
         .description =
             QStringLiteral("registers the account at the gateway and keeps it in Setting.ini; the "
                            "password is read from standard input"),
         .arguments = {{.name = QStringLiteral("CORPID"), .description = QStringLiteral("the account's ID")}},
         .options = registrationOptions(),
         .run = &registerAccount},
        {.name = QStringLiteral("account unregister"),
         .description =
             QStringLiteral("unregisters the account at the gateway and removes it here; the engine stops"),
         .options = {YesOption()},
         .run = &unregister},
        {.name = QStringLiteral("account charge"),
         .description =
             QStringLiteral("tops the account up with a card; the card's password is read from standard "
                            "input"),
         .arguments = {{.name = QStringLiteral("CARD"), .description = QStringLiteral("the card's number")}},
         .options = {{.name = QStringLiteral("mms"),
                      .description = QStringLiteral("the card is an MMS card")}},
         .run = &charge},
        {.name = QStringLiteral("account passwd"),
         .description =
             QStringLiteral("changes the account's password: the old, the new and (optionally) the new "
                            "one again are read from standard input, one a line"),
         .run = &passwd},
        {.name = QStringLiteral("account info"),
         .description =
             QStringLiteral("prints the account's balances; a refusal of the gateway goes to standard "
                            "error"),
         .run = &info},
    };
}
