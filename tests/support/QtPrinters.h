/*
 * Gives GoogleTest PrintTo overloads so that failures show a QString quoted, a QByteArray as hex,
 * and a QVariant as its type name with its text.
 */
#pragma once
// Readable GoogleTest output for Qt value types.

#include <QByteArray>
#include <QString>
#include <QVariant>

#include <ostream>

inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

inline void PrintTo(const QByteArray& b, std::ostream* os)
{
    *os << "bytes(" << b.toHex().toStdString() << ')';
}

inline void PrintTo(const QVariant& v, std::ostream* os)
{
    *os << v.typeName() << '(' << v.toString().toStdString() << ')';
}
