/*
 * Reads one row of a selection by column name, compared without regard to case, and converts
 * values to text, integers, local date-times or bytes. Each record holds a column list behind a
 * shared pointer and a value list at the same positions, so a lookup finds the column's index and
 * reads the value there. A default record has no column list; lookups on it find nothing.
 */
#include "StoreRecord.h"

#include "TextUtils.h"

#include <QSqlField>

TStoreRecord::TStoreRecord(const QSqlRecord& record)
{
    // A row built from Qt's record gets its own column list, shared with no other row.
    auto columns = std::make_shared<QStringList>();
    columns->reserve(record.count());
    m_values.reserve(record.count());
    for (int i = 0; i < record.count(); ++i) {
        columns->append(record.fieldName(i));
        m_values.append(record.value(i));
    }
    m_columns = std::move(columns);
}

QSqlRecord TStoreRecord::record() const
{
    QSqlRecord r;
    // The null check makes a default record give an empty QSqlRecord; the loop relies on one value
    // per column name.
    for (qsizetype i = 0; m_columns && i < m_columns->size(); ++i) {
        QSqlField field(m_columns->at(i), m_values.at(i).metaType());
        field.setValue(m_values.at(i));
        r.append(field);
    }
    return r;
}

int TStoreRecord::indexOf(const QString& name) const
{
    if (!m_columns)
        return -1;
    // Linear search in column order; of two names that differ only in case, the first wins.
    for (qsizetype i = 0; i < m_columns->size(); ++i)
        if (m_columns->at(i).compare(name, Qt::CaseInsensitive) == 0)
            return static_cast<int>(i);
    return -1;
}

bool TStoreRecord::has(const QString& name) const
{
    return indexOf(name) >= 0;
}

QVariant TStoreRecord::value(const QString& name) const
{
    const int index = indexOf(name);
    return index < 0 ? QVariant() : m_values.at(index);
}

bool TStoreRecord::isNull(const QString& name) const
{
    const int index = indexOf(name);
    return index < 0 || m_values.at(index).isNull();
}

QString TStoreRecord::text(const QString& name) const
{
    const QVariant v = value(name);
    if (v.isNull())
        return {};
    if (v.metaType().id() == QMetaType::QByteArray)
        return TextFromUtf8(v.toByteArray());
    return v.toString();
}

qint64 TStoreRecord::integer(const QString& name, bool* ok) const
{
    const QVariant v = value(name);
    bool converted = false;
    qint64 result = 0;
    if (!v.isNull()) {
        result = v.toLongLong(&converted);
        // " 7 " is trimmed and read as 7; "12.0" gives 12.0, which equals its integer part, so 12
        // with ok true; "12.5" fails that test and gives 0 with ok false.
        if (!converted) {
            // Some drivers hand numbers over as text with blanks or a decimal part of zero.
            const double d = v.toString().trimmed().toDouble(&converted);
            converted = converted && d == static_cast<double>(static_cast<qint64>(d));
            result = converted ? static_cast<qint64>(d) : 0;
        }
    }
    if (ok)
        *ok = converted;
    return result;
}

QDateTime TStoreRecord::dateTime(const QString& name) const
{
    const QVariant v = value(name);
    if (v.isNull())
        return {};
    switch (v.metaType().id()) {
    case QMetaType::QDateTime:
        // Date-times from drivers are converted to local time, as the header promises.
        return v.toDateTime().toLocalTime();
    case QMetaType::QDate:
        return v.toDate().startOfDay();
    default:
        // Any other type, SQLite's texts included, is read through ParseDateTime.
        return ParseDateTime(v.toString());
    }
}

QByteArray TStoreRecord::bytes(const QString& name) const
{
    const QVariant v = value(name);
    if (v.isNull())
        return {};
    // Text stored in a binary column comes back as its UTF-8 bytes.
    if (v.metaType().id() == QMetaType::QString)
        return v.toString().toUtf8();
    return v.toByteArray();
}

QDateTime TStoreRecord::ParseDateTime(const QString& text)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return {};
    static const char* const formats[] = {"yyyy-MM-dd HH:mm:ss.zzz", "yyyy-MM-dd HH:mm:ss",
                                          "yyyy-MM-dd HH:mm",        "yyyy-MM-dd'T'HH:mm:ss.zzz",
                                          "yyyy-MM-dd'T'HH:mm:ss",   "yyyy-MM-dd"};
    // Formats are tried in the listed order and the first valid parse wins; they carry no zone, so
    // the result is local time.
    for (const char* format : formats) {
        QDateTime dt = QDateTime::fromString(t, QLatin1String(format));
        if (dt.isValid())
            return dt;
    }
    // Fractions of a second with other precisions, time zones.
    QDateTime dt = QDateTime::fromString(t, Qt::ISODateWithMs);
    // An ISO text with an offset, such as "2024-05-01T08:30:00.5+02:00", is converted to local
    // time.
    if (dt.isValid())
        return dt.toLocalTime();
    return {};
}
