/*
 * Turns the executable's arguments into a TCommandLine. -silent and -boot are flags that may
 * appear anywhere, one action is taken from a fixed table, and -account consumes the argument
 * after it. Parsing stops at the first argument it cannot accept and returns it as Invalid, so
 * later arguments are never looked at. IsControlAction groups the actions that only talk to the
 * service manager.
 */
#include "CommandLine.h"

namespace {

// Pairs a switch's text, without its leading sign, with its action; compared case-insensitively.
struct SwitchName
{
    const char* name;
    TCommandLine::Action action;
};

// Both "help" and "?" map to Help; the names are all distinct, so an argument matches at most one
// entry.
constexpr SwitchName switches[] = {
    {"run", TCommandLine::Action::Run},
    {"install", TCommandLine::Action::Install},
    {"uninstall", TCommandLine::Action::Uninstall},
    {"status", TCommandLine::Action::Status},
    {"start", TCommandLine::Action::Start},
    {"stop", TCommandLine::Action::Stop},
    {"pause", TCommandLine::Action::Pause},
    {"continue", TCommandLine::Action::Continue},
    {"probe", TCommandLine::Action::Probe},
    {"account", TCommandLine::Action::Account},
    {"supervise", TCommandLine::Action::Supervise},
    {"help", TCommandLine::Action::Help},
    {"?", TCommandLine::Action::Help},
};

} // namespace

TCommandLine TCommandLine::Parse(const QStringList& arguments)
{
    TCommandLine result;
    bool haveAction = false;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        // A lone "/" or "-" is not a switch, nor is an argument without a sign; nothing below
        // accepts either, so both become Invalid.
        const bool isSwitch = argument.size() > 1 && (argument.startsWith(QLatin1Char('/')) ||
                                                      argument.startsWith(QLatin1Char('-')));
        const QString name = isSwitch ? argument.mid(1) : QString();
        if (isSwitch && name.compare(QLatin1String("silent"), Qt::CaseInsensitive) == 0) {
            result.silent = true;
            continue;
        }
        if (isSwitch && name.compare(QLatin1String("boot"), Qt::CaseInsensitive) == 0) {
            result.boot = true;
            continue;
        }
        bool known = false;
        for (const SwitchName& s : switches) {
            if (!isSwitch || name.compare(QLatin1String(s.name), Qt::CaseInsensitive) != 0)
                continue;
            known = true;
            // Two different actions at once are a mistake, not a sequence.
            if (haveAction && result.action != s.action)
                known = false;
            // Assigned even on a conflict and then replaced by Invalid below: "-run -stop" ends
            // Invalid with "-stop", while "-run -RUN" stays Run.
            result.action = s.action;
            haveAction = true;
        }
        // -account takes the account id as the next argument.
        if (known && result.action == Action::Account && result.account.isEmpty()) {
            // Only a leading "-" is taken for a switch here, so "-x" is refused as an id while
            // "/x" is accepted.
            if (i + 1 >= arguments.size() || arguments[i + 1].startsWith(QLatin1Char('-'))) {
                result.action = Action::Invalid;
                result.invalid = argument;
                return result;
            }
            // Consumes the id so the loop does not examine it as a switch.
            result.account = arguments[++i];
        }
        if (!known) {
            result.action = Action::Invalid;
            result.invalid = argument;
            return result;
        }
    }
    return result;
}

bool TCommandLine::IsControlAction() const
{
    return action == Action::Status || action == Action::Start || action == Action::Stop ||
           action == Action::Pause || action == Action::Continue;
}

QString CommandLineUsage()
{
    return QStringLiteral(
        "Usage: ZuvoEngineSVC [-run | -install | -uninstall | -status | -start | -stop | -pause | -continue "
        "| "
        "-probe | -account ID] [-silent] [-boot]\n"
        "  (no switch), -run  run the service in the foreground, log lines also on standard error\n"
        "  -install           install the service QVService for automatic start\n"
        "  -uninstall         remove the service\n"
        "  -silent            no confirmation after -install or -uninstall\n"
        "  -boot              with -install where systemd does not run: add the line that starts the\n"
        "                     service at boot to the service user's crontab\n"
        "  -status            print the service's status\n"
        "  -start, -stop, -pause, -continue\n"
        "                     control the service and print its status\n"
        "  -probe             try each framing of the binary channel against URL1 and print which one the\n"
        "                     gateway answers (the value for BinFraming); exit status 0 when one answers\n"
        "  -account ID        register the account ID in Setting.ini, enciphered; the password is read from\n"
        "                     standard input (one line)\n"
        "  -supervise         run the engine and start it again after a failure (the service's own\n"
        "                     supervisor where systemd does not run; -start runs it)\n"
        "Switches may also be written with \"/\" and in any letter case.\n");
}
