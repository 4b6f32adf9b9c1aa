/*
 * Writes each line as UTF-8 plus a newline to the output or error device, and reads input lines
 * through a text stream.
 */
#include "Console.h"

TConsole::TConsole(QIODevice& input, QIODevice& output, QIODevice& errors)
    : m_input(&input), m_output(output), m_errors(errors)
{
}

void TConsole::Out(const QString& line)
{
    m_output.write(line.toUtf8() + '\n');
}

void TConsole::Err(const QString& line)
{
    m_errors.write(line.toUtf8() + '\n');
}

QString TConsole::ReadLine()
{
    return m_input.readLine();
}
