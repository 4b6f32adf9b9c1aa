// zuvoctl settings show | settings set KEY=VALUE...
#include "Command.h"
#include "Global.h"
#include "SettingsForm.h"
#include "TDM.h"

#include <QRegularExpression>
namespace {

using Input = TSettingsInput;

// The keys the settings dialog edits, in the order it writes them.
struct TextKey
{
    const char* key;
    QString Input::*field;
};
// The order here is the order show prints in; each entry links a key to the TSettingsInput text
// member that show reads and set writes.
const TextKey textKeys[] = {
    {"ConnStr", &Input::connStr},
    {"PROXYUSER", &Input::proxyUser},
    {"PROXYPASS", &Input::proxyPass},
    {"URL0", &Input::url0},
    {"URL1", &Input::url1},
    {"URl2", &Input::url2},
    {"QUERYCNT", &Input::queryCnt},
    {"SLEEPX", &Input::sleepX},
    {"SLEEPY", &Input::sleepY},
    {"SLEEPREV", &Input::sleepRev},
    {"SendWindow", &Input::sendWindow},
    {"DBTYPE", &Input::dbType},
};
struct FlagKey
{
    const char* key;
    bool Input::*field;
};
// Flags print as 1 or 0, and set accepts only those two values.
const FlagKey flagKeys[] = {
    {"PROXY", &Input::proxy},           {"CanSend", &Input::canSend},     {"CanRev", &Input::canRev},
    {"CanSendMMS", &Input::canSendMMS}, {"CanRevMMS", &Input::canRevMMS},
};

const QString masked = QStringLiteral("******");

// The connection string with the values of its password keys masked.
QString maskConnStr(QString connStr)
{
    // Group 1 keeps the key, the = and its spaces, together with the leading ; or the string's
    // start. Group 2 is the value: quoted with doubled quotes, braced, or up to the next ;. For
    // example Server=x;Pwd='a;b' becomes Server=x;Pwd=******. Matching ignores case.
    static const QRegularExpression password(
        QStringLiteral(
            R"(((?:^|;)\s*(?:Password|PWD)\s*=\s*)("(?:[^"]|"")*"|'(?:[^']|'')*'|\{[^}]*\}|[^;]*))"),
        QRegularExpression::CaseInsensitiveOption);
    return connStr.replace(password, QStringLiteral("\\1") + masked);
}

int show(TCtlContext& context, const TCommandLine&)
{
    // method, DBTYPE and MetricsAddr come from the live settings; every other key comes from the
    // loaded dialog input.
    const Input input = LoadSettingsInput(context.settings);
    context.console.Out(QStringLiteral("method=") + context.settings.method);
    for (const TextKey& k : textKeys) {
        QString value = input.*k.field;
        // An empty proxy password prints empty, so an unset password can be told apart from a set
        // one.
        if (QLatin1String(k.key) == QLatin1String("PROXYPASS") && !value.isEmpty())
            value = masked;
        else if (QLatin1String(k.key) == QLatin1String("ConnStr"))
            value = maskConnStr(value);
        else if (QLatin1String(k.key) == QLatin1String("DBTYPE"))
            value = context.settings.DBTYPE;
        context.console.Out(QLatin1String(k.key) + QLatin1Char('=') + value);
    }
    for (const FlagKey& k : flagKeys)
        context.console.Out(QLatin1String(k.key) + QLatin1Char('=') +
                            (input.*k.field ? QLatin1Char('1') : QLatin1Char('0')));
    context.console.Out(QStringLiteral("MetricsAddr=") + context.settings.MetricsAddr);
    return ExitOk;
}

int set(TCtlContext& context, const TCommandLine& line)
{
    // The other keys start from their stored values, so keys not named on the command line keep
    // them when saving.
    Input input = LoadSettingsInput(context.settings);
    // The stored type counts as chosen when it is one of the list, as the dialog shows it.
    input.dbType = context.settings.DBTYPE;
    input.dbTypeListed = IsListedDatabaseType(input.dbType);
    // Later assignments to the same key win, since each one writes the same field again.
    for (const QString& assignment : line.Arguments()) {
        const qsizetype eq = assignment.indexOf(QLatin1Char('='));
        // Refuses both a missing = and an empty key such as =x. The key is trimmed but the value
        // keeps everything after the first =, so ConnStr=a=b sets a=b.
        if (eq <= 0)
            throw TUsageError{QStringLiteral("not KEY=VALUE: ") + assignment};
        const QString key = assignment.left(eq).trimmed();
        QString value = assignment.mid(eq + 1);
        // Key names are compared without regard to case, so proxy=1 sets PROXY.
        const auto is = [&](const char* name) {
            return key.compare(QLatin1String(name), Qt::CaseInsensitive) == 0;
        };
        // Method values are compared with case, unlike keys.
        if (is("method")) {
            if (value == QLatin1String("webservice"))
                input.method = Input::Method::WebService;
            else if (value == QLatin1String("socket"))
                input.method = Input::Method::Socket;
            else if (value == QLatin1String("soap"))
                input.method = Input::Method::Soap;
            else
                throw TUsageError{QStringLiteral("method is webservice, socket or soap")};
            continue;
        }
        if (is("PROXYPASS")) {
            // A password on the command line would stand in the process list and the shell's history.
            if (value != QLatin1String("-"))
                throw TUsageError{QStringLiteral("PROXYPASS is read from standard input: give PROXYPASS=-")};
            // Reads one line of standard input in place of the dash; at the end of input ReadLine
            // gives a null string.
            value = context.console.ReadLine();
        }
        // MetricsAddr is in neither table, so it is handled on its own; known ends up true when
        // any table matched the key.
        bool known = is("MetricsAddr");
        if (known)
            input.metricsAddr = value;
        for (const TextKey& k : textKeys) {
            if (is(k.key)) {
                input.*k.field = value;
                known = true;
            }
        }
        for (const FlagKey& k : flagKeys) {
            if (is(k.key)) {
                // Only exactly 0 or 1 is accepted; anything else, such as true or an empty value,
                // is a usage error.
                if (value != QLatin1String("0") && value != QLatin1String("1"))
                    throw TUsageError{key + QStringLiteral(" is 0 or 1")};
                input.*k.field = value == QLatin1String("1");
                known = true;
            }
        }
        if (!known)
            throw TUsageError{QStringLiteral("unknown key ") + key +
                              QStringLiteral(" (the keys of zuvoctl settings show)")};
        // A new DBTYPE recomputes the listed flag, the same way the stored type set it before the
        // loop.
        if (is("DBTYPE"))
            input.dbTypeListed = IsListedDatabaseType(value);
    }
    // Every assignment is checked before SaveSettings runs, so a usage error in the loop saves
    // nothing. SaveSettings then applies the dialog's own checks.
    return RunAction([&] { SaveSettings(context.settings, input, context.prompt, DM); }) ? ExitOk
                                                                                         : ExitFailed;
}

} // namespace

QList<TCommand> SettingsCommands()
{
    return {
        {.name = QStringLiteral("settings show"),
         .description = QStringLiteral("prints the keys of the settings dialog, passwords masked"),
         .run = &show},
        {.name = QStringLiteral("settings set"),
         .description = QStringLiteral("sets keys with the settings dialog's checks, all of them or none"),
         .arguments = {{.name = QStringLiteral("KEY=VALUE"),
                        .description =
                            QStringLiteral("a key of settings show and its new value; PROXYPASS=- reads "
                                           "the proxy password from standard input"),
                        .many = true}},
         .run = &set},
    };
}
