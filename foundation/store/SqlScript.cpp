/*
 * Splits a table script into single statements. Comments are stripped first, with quoted texts
 * copied unchanged, and line ends are normalised. The text is then cut either at separator lines
 * or at semicolons outside quotes, and empty pieces are dropped.
 */
#include "SqlScript.h"

namespace {

bool isSeparatorLine(const QString& line)
{
    const QString t = line.trimmed();
    // Trimming also removes a trailing carriage return, so "go" or " / " alone on a line counts.
    return t.compare(QLatin1String("GO"), Qt::CaseInsensitive) == 0 || t == QLatin1String("/");
}

void appendStatement(QStringList& out, const QString& text)
{
    const QString t = text.trimmed();
    if (!t.isEmpty())
        out << t;
}

} // namespace

QString TSqlScript::stripComments(const QString& script)
{
    QString out;
    out.reserve(script.size());
    const qsizetype n = script.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar c = script.at(i);
        const QChar next = i + 1 < n ? script.at(i + 1) : QChar();
        if (c == QLatin1Char('\'') || c == QLatin1Char('"') || c == QLatin1Char('`')) {
            // A quoted text or name; a doubled quote stays inside it.
            out += c;
            ++i;
            while (i < n) {
                out += script.at(i);
                if (script.at(i) == c) {
                    // A doubled quote, as in 'it''s', copies both quotes and stays inside the
                    // text; a single one closes it.
                    if (i + 1 < n && script.at(i + 1) == c) {
                        out += script.at(++i);
                    } else {
                        ++i;
                        break;
                    }
                }
                ++i;
            }
        } else if (c == QLatin1Char('-') && next == QLatin1Char('-')) {
            // Stops at the newline without consuming it, so the line break survives and a
            // following GO line stays on its own line.
            while (i < n && script.at(i) != QLatin1Char('\n'))
                ++i;
        } else if (c == QLatin1Char('/') && next == QLatin1Char('*')) {
            const qsizetype end = script.indexOf(QLatin1String("*/"), i + 2);
            // An unclosed block comment swallows the rest of the script; the space keeps the
            // tokens on either side apart.
            i = end < 0 ? n : end + 2;
            out += QLatin1Char(' ');
        } else {
            out += c;
            ++i;
        }
    }
    return out;
}

bool TSqlScript::hasBatchSeparators(const QString& script)
{
    const QStringList lines = script.split(QLatin1Char('\n'));
    for (const QString& line : lines) {
        if (isSeparatorLine(line))
            return true;
    }
    return false;
}

QStringList TSqlScript::Split(const QString& script)
{
    QString text = stripComments(script);
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    QStringList out;
    // Separator mode: all lines between two separators, semicolons included, form one statement.
    if (hasBatchSeparators(text)) {
        QString current;
        for (const QString& line : text.split(QLatin1Char('\n'))) {
            if (isSeparatorLine(line)) {
                appendStatement(out, current);
                current.clear();
            } else {
                current += line + QLatin1Char('\n');
            }
        }
        appendStatement(out, current);
        return out;
    }
    QString current;
    QChar quote;
    // Quotes are tracked again because stripComments kept them; a ';' inside 'a;b' does not cut.
    for (const QChar c : text) {
        if (!quote.isNull()) {
            // Doubled quotes close and reopen the text, which leaves the state right.
            if (c == quote)
                quote = QChar();
            current += c;
        } else if (c == QLatin1Char('\'') || c == QLatin1Char('"') || c == QLatin1Char('`')) {
            quote = c;
            current += c;
        } else if (c == QLatin1Char(';')) {
            appendStatement(out, current);
            current.clear();
        } else {
            current += c;
        }
    }
    appendStatement(out, current);
    return out;
}
