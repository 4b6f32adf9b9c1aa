#pragma once
// zuvoctl's one command line, run in this process: the command is looked up, its words parsed after its
// declaration, --help answered and every usage error reported here, one line on standard error with exit
// status 2. The program folder is the executable's or $ZUVO_HOME, as for the process.

#include "Console.h"

#include <QStringList>

// Runs `arguments` (the words after the program's name) over `console`; returns the exit status.
int RunZuvoctl(const QStringList& arguments, TConsole& console);
