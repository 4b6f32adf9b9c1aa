/*
 * Dispatches one zuvoctl invocation. The first word picks a command, or a family of operations
 * from which the next word picks one. Qt's parser then reads that command's declared options plus
 * -h/--help. The words and options are checked against the declaration into a TCommandLine. run
 * then builds fresh panel settings, installs them as the process-wide Global for the length of the
 * run, and adds a prompt and an engine control over the console. A TUsageError thrown while
 * parsing, checking or running becomes one line on standard error with the command's usage, and
 * exit status 2.
 */
#include "Zuvoctl.h"

#include "Command.h"
#include "Global.h"

#include <QCommandLineParser>

#include <utility>

namespace {

bool isHelp(const QString& word)
{
    return word == QLatin1String("--help") || word == QLatin1String("-h");
}

// The commands whose name is `word` or begins with it and an operation, in the order of the help.
QList<const TCommand*> commandsOf(const QString& word)
{
    QList<const TCommand*> found;
    for (const TCommand& command : Commands())
        if (command.name.section(QLatin1Char(' '), 0, 0) == word)
            found << &command;
    return found;
}

// "sms or mms", "all, unsent, ok or failed"
QString alternatives(const QStringList& words)
{
    // Fewer than two words are joined as they are; all, unsent, ok, failed gives "all, unsent, ok
    // or failed".
    return words.size() < 2 ? words.join(QString())
                            : words.mid(0, words.size() - 1).join(QStringLiteral(", ")) +
                                  QStringLiteral(" or ") + words.last();
}

bool allowed(const QStringList& choices, const QString& word)
{
    // An empty choice list accepts any word.
    return choices.isEmpty() || choices.contains(word);
}

// The command's positional arguments and options from `parser`, checked against its declaration.
TCommandLine commandLine(const TCommand& command, const QCommandLineParser& parser)
{
    const QStringList words = parser.positionalArguments();
    const QList<TArgument>& declared = command.arguments;
    // Too few words names the first missing argument; for example send-mms with two words reports
    // FILE.
    if (words.size() < declared.size())
        throw TUsageError{QStringLiteral("missing ") + ArgumentUsage(declared[words.size()])};
    // Extra words are allowed only when the last declared argument repeats, as KEY=VALUE does for
    // settings set.
    if (words.size() > declared.size() && (declared.isEmpty() || !declared.last().many))
        throw TUsageError{QStringLiteral("unexpected argument \"%1\"").arg(words[declared.size()])};
    for (qsizetype i = 0; i < words.size(); ++i) {
        // Words past the declared list are checked against the last argument, the repeating one.
        const TArgument& argument = declared[std::min(i, declared.size() - 1)];
        if (!allowed(argument.choices, words[i]))
            throw TUsageError{
                QStringLiteral("\"%1\" is not %2").arg(words[i], alternatives(argument.choices))};
    }
    QHash<QString, QString> options;
    for (const TOption& option : command.options) {
        if (!parser.isSet(option.name))
            continue;
        // Flags are stored with an empty value, so they are still recorded as set.
        const QString value = option.value.isEmpty() ? QString() : parser.value(option.name);
        if (!allowed(option.choices, value))
            throw TUsageError{QStringLiteral("%1 is %2, not \"%3\"")
                                  .arg(OptionName(option.name), alternatives(option.choices), value)};
        options.insert(option.name, value);
    }
    return TCommandLine(words, options);
}

QString parseError(const QCommandLineParser& parser)
{
    const QStringList unknown = parser.unknownOptionNames();
    // An unknown option is reported by its name instead of the parser's own text.
    if (!unknown.isEmpty())
        return QStringLiteral("unknown option ") + OptionName(unknown.first());
    QString text = parser.errorText(); // "Missing value after '--pause'."
    if (text.endsWith(QLatin1Char('.')))
        text.chop(1);
    // The first letter is lowered so the text reads on after "zuvoctl NAME: ".
    return text.left(1).toLower() + text.mid(1);
}

// Every usage error ends here: one line on standard error, exit status 2.
int usageError(TConsole& console, const QString& line)
{
    console.Err(line);
    return ExitUsage;
}

int usageError(TConsole& console, const QString& name, const QString& usage, const QString& text)
{
    // For example: zuvoctl db: which operation? (usage: zuvoctl db test|db create-tables ...).
    return usageError(console, QStringLiteral("zuvoctl %1: %2 (usage: zuvoctl %3)").arg(name, text, usage));
}

void printEntry(TConsole& console, const TCommand& command)
{
    console.Out(QStringLiteral("  ") + command.Usage());
    console.Out(QStringLiteral("      ") + command.description);
}

void printHelp(TConsole& console)
{
    console.Out(
        QStringLiteral("usage: zuvoctl COMMAND [ARGUMENTS]   (zuvoctl COMMAND --help for one command)"));
    console.Out(QStringLiteral("The program folder is zuvoctl's own, or $ZUVO_HOME."));
    console.Out(QString());
    for (const TCommand& command : Commands())
        printEntry(console, command);
    console.Out(QString());
    console.Out(
        QStringLiteral("exit status: 0 done, 1 failed or refused, 2 bad usage, 3 service not installed"));
}

// "account register|unregister|charge|passwd|info ..."
QString operationsUsage(const QString& word, const QList<const TCommand*>& operations)
{
    QStringList names;
    for (const TCommand* operation : operations)
        names << operation->name.section(QLatin1Char(' '), 1);
    return word + QLatin1Char(' ') + names.join(QLatin1Char('|')) + QStringLiteral(" ...");
}

// The settings for the command's run, as the process's settings object while it runs.
class TSettingsScope
{
public:
    // std::exchange installs these settings as Global and keeps the old pointer; the destructor
    // puts it back, also when the command throws.
    explicit TSettingsScope(TGlobal& settings) : m_previous(std::exchange(Global, &settings)) {}
    ~TSettingsScope() { Global = m_previous; }
    TSettingsScope(const TSettingsScope&) = delete;
    TSettingsScope& operator=(const TSettingsScope&) = delete;

private:
    TGlobal* m_previous;
};

int run(const TCommand& command, const TCommandLine& line, TConsole& console)
{
    // The declaration order installs the settings before the engine and the command use them, and
    // removes them only after the engine is destroyed.
    TStderrPrompt prompt(console);
    TGlobal settings(TGlobal::Role::Panel);
    const TSettingsScope scope(settings);
    TEngineControl engine(settings.AppPath, prompt);
    TCtlContext context{settings, prompt, engine, console};
    return command.run(context, line);
}

} // namespace

int RunZuvoctl(const QStringList& arguments, TConsole& console)
{
    if (arguments.isEmpty() || isHelp(arguments.first())) {
        printHelp(console);
        // With no arguments the help is printed and the exit status is still 2; an explicit --help
        // exits 0.
        return arguments.isEmpty() ? usageError(console, QStringLiteral("zuvoctl: which command?")) : ExitOk;
    }
    QStringList words = arguments;
    const QString word = words.takeFirst();
    const QList<const TCommand*> family = commandsOf(word);
    if (family.isEmpty())
        return usageError(
            console, QStringLiteral("zuvoctl: unknown command \"%1\" (zuvoctl --help lists them)").arg(word));
    const TCommand* command = family.first();
    // The first match differs from the word only when the word names a family, because a single
    // command's name is the word itself.
    if (command->name != word) {
        // A command of operations: the next word picks one.
        if (!words.isEmpty() && isHelp(words.first())) {
            console.Out(QStringLiteral("usage: zuvoctl ") + operationsUsage(word, family) +
                        QStringLiteral("   (zuvoctl %1 OPERATION --help for one operation)").arg(word));
            for (const TCommand* operation : family)
                printEntry(console, *operation);
            return ExitOk;
        }
        // A missing operation word becomes an empty string, which is reported as "which
        // operation?".
        const QString operation = words.isEmpty() ? QString() : words.takeFirst();
        command = nullptr;
        for (const TCommand* candidate : family)
            if (candidate->name == word + QLatin1Char(' ') + operation)
                command = candidate;
        if (!command)
            return usageError(console, word, operationsUsage(word, family),
                              operation.isEmpty()
                                  ? QStringLiteral("which operation?")
                                  : QStringLiteral("unknown operation \"%1\"").arg(operation));
    }

    QCommandLineParser parser;
    for (const TOption& option : command->options)
        parser.addOption(option.value.isEmpty()
                             ? QCommandLineOption(option.name)
                             : QCommandLineOption(option.name, option.description, option.value));
    // Added to every command, so -h and --help parse as help and not as unknown options.
    const QCommandLineOption help(QStringList{QStringLiteral("h"), QStringLiteral("help")});
    parser.addOption(help);
    try {
        // A program name goes in front because the parser skips the first word.
        if (!parser.parse(QStringList{QStringLiteral("zuvoctl")} + words))
            throw TUsageError{parseError(parser)};
        // Help is checked before the arguments, so it works even when required words are missing.
        if (parser.isSet(help)) {
            for (const QString& line : command->HelpLines())
                console.Out(line);
            return ExitOk;
        }
        return run(*command, commandLine(*command, parser), console);
    } catch (const TUsageError& error) {
        // Usage errors from the parser, from the checks and from the command itself all end here
        // with the command's usage line.
        return usageError(console, command->name, command->Usage(), error.text);
    }
}
