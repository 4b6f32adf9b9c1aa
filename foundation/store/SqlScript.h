#pragma once
// A table script cut into the statements a database driver runs one at a time.

#include <QString>
#include <QStringList>

class TSqlScript
{
public:
    // Comments ("--" to the end of the line, "/* */") are dropped outside quoted texts. A script with
    // a line holding only "GO" or "/" (any letter case) is cut at those lines, so that procedural
    // blocks keep their inner semicolons; any other script is cut at each ";" outside quotes.
    // Statements that are empty after trimming are left out.
    static QStringList Split(const QString& script);

private:
    static QString stripComments(const QString& script);
    static bool hasBatchSeparators(const QString& script);
};
