#pragma once
// Writes data packets (the row-set format of client datasets), for the sandbox's GetProc and GetSql.

#include "TPacketField.h"

#include <QByteArray>
#include <QString>
#include <QVariantList>

class TDataPacketWriter
{
public:
    enum class Kind
    {
        Int16,
        Int32,
        Int64,
        Boolean,
        Double,
        Money, // a double with SUBTYPE "Money"
        Date,
        Time,
        DateTime,
        String,     // ANSI text of at most `width` bytes
        WideString, // UTF-16 text of at most `width` characters
        Blob,       // bytes, SUBTYPE "Binary"
        Memo,       // ANSI text in a blob, SUBTYPE "Text"
        WideMemo,   // UTF-16 text in a blob, SUBTYPE "WideText"
    };

    void addField(const QString& name, Kind kind, int width = 0);
    // One value per field; an invalid or null QVariant is NULL. Texts longer than their field are cut.
    void addRow(const QVariantList& values);
    int rowCount() const { return static_cast<int>(rows_.size()); }

    QByteArray toBytes() const;

private:
    struct Field
    {
        QString name;
        Kind kind;
        int width;
    };
    QList<Field> fields_;
    QList<QVariantList> rows_;
};
