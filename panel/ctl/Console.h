#pragma once
// The streams of one zuvoctl run: lines to standard output and standard error, lines read from standard
// input (the passwords). The process gives its own streams; an in-process run gives buffers.

#include <QIODevice>
#include <QString>
#include <QTextStream>

class TConsole
{
public:
    TConsole(QIODevice& input, QIODevice& output, QIODevice& errors);

    // One line of the result, on standard output.
    void Out(const QString& line);
    // One line of a message, on standard error.
    void Err(const QString& line);
    // The next line of standard input without its line end; a null string at its end.
    QString ReadLine();
    // Standard output for a writer that streams its own text (a CSV export).
    QIODevice& Output() { return m_output; }

private:
    QTextStream m_input;
    QIODevice& m_output;
    QIODevice& m_errors;
};
