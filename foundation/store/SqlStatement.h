#pragma once
// One statement for the message store: its text with "?" placeholders and the values bound to them.

#include <QString>
#include <QVariant>
#include <QVariantList>

struct TSqlStatement
{
    QString sql;
    QVariantList values; // in placeholder order; text values are never spliced into `sql`
};
