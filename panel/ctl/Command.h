#pragma once
// One command of zuvoctl: its name, a line of help, its usage, and what it runs. Exit statuses:
// 0 done; 1 the request failed or was refused; 2 bad usage; 3 the service is not installed (or its
// manager cannot be asked).

#include "EngineControl.h"
#include "Prompt.h"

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

// Messages of the panel's operations go to standard error, one line each; questions are answered
// "Cancel" unless the command was given --yes.
class TStderrPrompt : public TPrompt
{
public:
    bool assumeYes = false;
    QString lastInfo; // the last message, for the commands that judge an answer by it
    void Info(const QString& text) override;
    bool Confirm(const QString& text) override;
};

struct TCtlContext
{
    TGlobal& settings;
    TStderrPrompt& prompt;
    TEngineControl& engine;
};

struct TCommand
{
    const char* name;
    const char* summary;
    const char* usage; // the arguments after the name
    int (*run)(TCtlContext& context, const QStringList& arguments);
};

// Every command, in the order of the help.
const QList<TCommand>& Commands();

void PrintOut(const QString& text);
void PrintErr(const QString& text);
// A usage error of `command`: its usage line on standard error; returns ExitUsage.
int UsageError(const TCommand& command, const QString& text);
const TCommand* FindCommand(const QString& name);
