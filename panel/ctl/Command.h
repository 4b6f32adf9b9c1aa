#pragma once
// One command of zuvoctl as it declares itself: its name, a line of help, its positional arguments and
// its options, and what it runs on a command line parsed after that declaration (Zuvoctl.cpp parses,
// answers --help and reports usage errors for every command). Exit statuses: 0 done; 1 the request
// failed or was refused; 2 bad usage; 3 the service is not installed (or its manager cannot be asked).

#include "Console.h"
#include "EngineControl.h"
#include "Prompt.h"

#include <QHash>
#include <QString>
#include <QStringList>

class TGlobal;

enum TExitStatus
{
    ExitOk = 0,
    ExitFailed = 1,
    ExitUsage = 2,
    ExitNotInstalled = 3,
};

// A positional argument: exactly one word, or with `many` one or more (the last argument only).
struct TArgument
{
    QString name{}; // as the usage shows it: PHONE, KEY=VALUE
    QString description{};
    // The only words it takes, when not empty; the usage shows them instead of the name.
    QStringList choices{};
    bool many = false;
};

// An option: --name, or -n for a one-letter name; it takes a value when `value` names one.
struct TOption
{
    QString name{};
    QString description{};
    QString value{};       // the value's name in the usage (SECONDS, FILE); empty for a switch
    QStringList choices{}; // the only values it takes, when not empty
    // The usage shows it without brackets: the operation refuses to go on without it (and says so in
    // its own message, as the panel's dialog does).
    bool needed = false;
};

// The words of a command line, parsed after the command's declaration.
class TCommandLine
{
public:
    TCommandLine(QStringList arguments, QHash<QString, QString> options);

    // The positional arguments in their declared order; a `many` argument's words come last.
    const QStringList& Arguments() const { return m_arguments; }
    QString Argument(qsizetype index) const { return m_arguments.value(index); }
    bool IsSet(const QString& option) const { return m_options.contains(option); }
    // The value of an option (the last one given), empty when it was not given.
    QString Value(const QString& option) const { return m_options.value(option); }

private:
    QStringList m_arguments;
    QHash<QString, QString> m_options;
};

// A usage error that only the command can see (a bad value, a conflict of options): thrown by the
// command before it has done anything; Zuvoctl.cpp reports it as it reports every usage error.
struct TUsageError
{
    QString text;
};

// Messages of the panel's operations go to standard error, one line each; questions are answered
// "Cancel" unless the command was given --yes.
class TStderrPrompt : public TPrompt
{
public:
    explicit TStderrPrompt(TConsole& console) : m_console(console) {}
    bool assumeYes = false;
    QString lastInfo; // the last message, for the commands that judge an answer by it
    void Info(const QString& text) override;
    bool Confirm(const QString& text) override;

private:
    TConsole& m_console;
};

struct TCtlContext
{
    TGlobal& settings;
    TStderrPrompt& prompt;
    TEngineControl& engine;
    TConsole& console;
};

struct TCommand
{
    QString name{}; // "status"; an operation of a command has both words: "account register"
    QString description{};
    QList<TArgument> arguments{};
    QList<TOption> options{};
    int (*run)(TCtlContext& context, const TCommandLine& line) = nullptr;

    // The name, the arguments and the options as the usage shows them.
    QString Usage() const;
    // What `zuvoctl NAME --help` prints: the usage, the description, every argument and option.
    QStringList HelpLines() const;
};

// An option's name as it is typed: -f, --json.
QString OptionName(const QString& name);
// An argument as the usage shows it: PHONE, sms|mms, KEY=VALUE...
QString ArgumentUsage(const TArgument& argument);

// Every command, in the order of the help.
const QList<TCommand>& Commands();

// The option --yes of the commands that ask a question.
TOption YesOption();
