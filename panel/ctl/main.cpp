// zuvoctl: the control panel's operations from a shell, for administrators and scripts.
#include "Zuvoctl.h"

#include <QCoreApplication>
#include <QFile>

#include <sys/stat.h>
#include <unistd.h>

int main(int argc, char** argv)
{
    // What it creates in the program folder (the store file, Setting.ini) stays the service's group's
    // to read and write, whoever of the group runs it.
    ::umask(0007);
    QCoreApplication app(argc, argv);
    // Unbuffered, so that a line is out when it is written (log -f follows a file for hours).
    QFile input, output, errors;
    input.open(STDIN_FILENO, QIODevice::ReadOnly);
    output.open(STDOUT_FILENO, QIODevice::WriteOnly | QIODevice::Unbuffered);
    errors.open(STDERR_FILENO, QIODevice::WriteOnly | QIODevice::Unbuffered);
    TConsole console(input, output, errors);
    return RunZuvoctl(QCoreApplication::arguments().mid(1), console);
}
