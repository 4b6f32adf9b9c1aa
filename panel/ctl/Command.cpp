#include "Command.h"

#include <cstdio>

namespace {

void print(FILE* stream, const QString& text)
{
    const QByteArray bytes = text.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stream);
    std::fflush(stream);
}

} // namespace

void TStderrPrompt::Info(const QString& text)
{
    lastInfo = text;
    PrintErr(text);
}

bool TStderrPrompt::Confirm(const QString& text)
{
    PrintErr(text + (assumeYes ? QStringLiteral(" (--yes)") : QStringLiteral(" (cancelled; give --yes)")));
    return assumeYes;
}

void PrintOut(const QString& text)
{
    print(stdout, text);
}

void PrintErr(const QString& text)
{
    print(stderr, text);
}

const TCommand* FindCommand(const QString& name)
{
    for (const TCommand& command : Commands())
        if (name == QLatin1String(command.name))
            return &command;
    return nullptr;
}

int UsageError(const TCommand& command, const QString& text)
{
    PrintErr(QStringLiteral("zuvoctl %1: %2 (usage: zuvoctl %1 %3)")
                 .arg(QLatin1String(command.name), text, QLatin1String(command.usage)));
    return ExitUsage;
}
