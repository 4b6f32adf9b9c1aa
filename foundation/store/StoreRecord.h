#pragma once
// One row read from the message store, its fields found by name without regard to case.

#include <QByteArray>
#include <QDateTime>
#include <QSqlRecord>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>

#include <memory>

class TStoreRecord
{
public:
    TStoreRecord() = default;
    explicit TStoreRecord(const QSqlRecord& record);
    // A row of a selection: the column names, shared by every row of it, and the row's values.
    TStoreRecord(std::shared_ptr<const QStringList> columns, QVariantList values)
        : m_columns(std::move(columns)), m_values(std::move(values))
    {
    }

    // True when the row has the column (PostgreSQL folds names to lower case; this does not care).
    bool has(const QString& name) const;
    // The raw value; an invalid QVariant when the column is missing.
    QVariant value(const QString& name) const;
    // True for NULL and for a missing column.
    bool isNull(const QString& name) const;
    // The value as text; empty for NULL.
    QString text(const QString& name) const;
    // The value as a 64-bit integer; `ok` tells whether it was one (false for NULL).
    qint64 integer(const QString& name, bool* ok = nullptr) const;
    // The value as a local date-time; an invalid QDateTime for NULL or a text that is no date-time.
    // SQLite keeps date-times as "yyyy-MM-dd HH:mm:ss" texts, which are read here as well.
    QDateTime dateTime(const QString& name) const;
    // The value as bytes (binary columns); empty for NULL.
    QByteArray bytes(const QString& name) const;

    // The row as Qt's record, its columns in the selection's order.
    QSqlRecord record() const;

    // The date-time of a stored text in the forms databases write ("2024-05-01 08:30:00",
    // with "T", fractions of a second or without seconds); invalid when it is none of them.
    static QDateTime ParseDateTime(const QString& text);

private:
    int indexOf(const QString& name) const;

    std::shared_ptr<const QStringList> m_columns;
    QVariantList m_values;
};
