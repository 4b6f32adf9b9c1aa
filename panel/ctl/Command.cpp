/*
 * Builds the usage line and the help text of a zuvoctl command from its declared arguments and
 * options, and implements the prompt that answers on standard error. Usage joins the name, each
 * argument and each option with single spaces. HelpLines reuses those pieces in a two-column
 * table.
 */
#include "Command.h"

QString ArgumentUsage(const TArgument& argument)
{
    // Choices replace the name, and a many argument gets "...": choices sms and mms with many set
    // show as "sms|mms...".
    const QString name = argument.choices.isEmpty() ? argument.name : argument.choices.join(QLatin1Char('|'));
    return argument.many ? name + QStringLiteral("...") : name;
}

namespace {

QString optionUsage(const TOption& option)
{
    QString text = OptionName(option.name);
    if (!option.value.isEmpty())
        text += QLatin1Char(' ') +
                (option.choices.isEmpty() ? option.value : option.choices.join(QLatin1Char('|')));
    // An option that is not needed is bracketed: a pause option with value SECONDS shows as
    // "[--pause SECONDS]".
    return option.needed ? text : QLatin1Char('[') + text + QLatin1Char(']');
}

} // namespace

QString OptionName(const QString& name)
{
    // One-letter names take a single dash, "f" gives "-f"; longer ones take two, "json" gives
    // "--json".
    return (name.size() == 1 ? QStringLiteral("-") : QStringLiteral("--")) + name;
}

TCommandLine::TCommandLine(QStringList arguments, QHash<QString, QString> options)
    : m_arguments(std::move(arguments)), m_options(std::move(options))
{
}

void TStderrPrompt::Info(const QString& text)
{
    // The last message is kept so a command can judge an answer by it.
    lastInfo = text;
    m_console.Err(text);
}

bool TStderrPrompt::Confirm(const QString& text)
{
    m_console.Err(text +
                  (assumeYes ? QStringLiteral(" (--yes)") : QStringLiteral(" (cancelled; give --yes)")));
    // Every question is echoed with a note on how it was answered; without --yes the answer is
    // always Cancel.
    return assumeYes;
}

QString TCommand::Usage() const
{
    QStringList words{name};
    for (const TArgument& argument : arguments)
        words << ArgumentUsage(argument);
    for (const TOption& option : options)
        words << optionUsage(option);
    return words.join(QLatin1Char(' '));
}

QStringList TCommand::HelpLines() const
{
    QList<std::pair<QString, QString>> entries;
    for (const TArgument& argument : arguments)
        entries.append({ArgumentUsage(argument), argument.description});
    for (const TOption& option : options)
        entries.append(
            {OptionName(option.name) + (option.value.isEmpty() ? QString() : QLatin1Char(' ') + option.value),
             option.description});
    entries.append({QStringLiteral("-h, --help"), QStringLiteral("this help")});
    // The left column is padded to its longest entry plus two spaces. The help entry alone is 10
    // characters, so every description starts at column 14 or later, after the two leading spaces.
    qsizetype width = 0;
    for (const auto& entry : entries)
        width = std::max(width, entry.first.size());
    // A blank line follows the usage and the description, then the table.
    QStringList lines{QStringLiteral("usage: zuvoctl ") + Usage(), description, QString()};
    for (const auto& entry : entries)
        lines << QStringLiteral("  ") + entry.first.leftJustified(width + 2) + entry.second;
    return lines;
}

TOption YesOption()
{
    // A plain switch: it has no value and is not needed.
    return {.name = QStringLiteral("yes"),
            .description = QStringLiteral("answers the question OK (without it: Cancel)")};
}
