#include "Batch.h"

#include <QDateTime>
#include <QLocale>

namespace {

bool sameTime(const QVariant& a, const QVariant& b)
{
    if (a.isNull() || b.isNull())
        return a.isNull() == b.isNull();
    return a.toDateTime() == b.toDateTime();
}

} // namespace

bool TBatchKey::operator==(const TBatchKey& other) const
{
    return content == other.content && extCode == other.extCode && title == other.title &&
           hash == other.hash && sameTime(delayDate, other.delayDate);
}

QList<qint64> BatchIdList(const QString& ids)
{
    QList<qint64> out;
    for (const QString& id : ids.split(QLatin1Char(','), Qt::SkipEmptyParts))
        out.append(id.toLongLong());
    return out;
}

QString CleanPhone(const QString& phone)
{
    QString s = phone;
    s.remove(QLatin1Char(' '));
    s.remove(QLatin1Char(','));
    return s;
}

namespace {

QDateTime readStoreForms(const QString& text)
{
    static const QStringList dates{QStringLiteral("yyyy-M-d"), QStringLiteral("yyyy/M/d"),
                                   QStringLiteral("yyyy.M.d")};
    static const QStringList times{QStringLiteral("H:mm:ss.zzz"), QStringLiteral("H:mm:ss"),
                                   QStringLiteral("H:mm")};
    for (const QString& d : dates) {
        for (const QString& t : times)
            for (const QString& sep : {QStringLiteral(" "), QStringLiteral("'T'")})
                if (QDateTime dt = QDateTime::fromString(text, d + sep + t); dt.isValid())
                    return dt;
        if (const QDate day = QDate::fromString(text, d); day.isValid())
            return day.startOfDay();
    }
    // Other precisions of the fraction, and time zones: the moment in local time.
    if (QDateTime dt = QDateTime::fromString(text, Qt::ISODateWithMs); dt.isValid())
        return dt.toLocalTime();
    return {};
}

// A locale format with a two-digit year reads 26 as 1926; no scheduled time lies in that century.
QDateTime centuryFixed(QDateTime dt, const QString& format)
{
    if (dt.isValid() && !format.contains(QLatin1String("yyyy")) && dt.date().year() < 2000)
        dt = dt.addYears(100);
    return dt;
}

QDateTime readLocaleForms(const QString& text)
{
    for (const QLocale& locale : {QLocale::system(), QLocale::c()}) {
        for (auto f : {QLocale::ShortFormat, QLocale::LongFormat}) {
            const QString format = locale.dateTimeFormat(f);
            if (QDateTime dt = centuryFixed(locale.toDateTime(text, format), format); dt.isValid())
                return dt.toLocalTime();
            const QString dateFormat = locale.dateFormat(f);
            if (const QDate day = locale.toDate(text, dateFormat); day.isValid())
                return centuryFixed(day.startOfDay(), dateFormat);
        }
    }
    return {};
}

} // namespace

std::optional<QVariant> ReadDelayDate(const QVariant& value)
{
    if (value.isNull() || !value.isValid())
        return QVariant();
    // An invalid date from a server (MariaDB's zero date, written for a text it could not read) is as
    // unreadable as the text was.
    if (value.typeId() == QMetaType::QDateTime)
        return value.toDateTime().isValid() ? std::optional<QVariant>(value) : std::nullopt;
    if (value.typeId() == QMetaType::QDate)
        return value.toDate().isValid() ? std::optional<QVariant>(value.toDate().startOfDay()) : std::nullopt;
    // Only texts are read; a number (a day count, seconds since some epoch) says nothing certain.
    if (value.typeId() != QMetaType::QString && value.typeId() != QMetaType::QByteArray)
        return std::nullopt;
    const QString text = value.toString().trimmed();
    if (text.isEmpty())
        return QVariant();
    QDateTime dt = readStoreForms(text);
    if (!dt.isValid())
        dt = readLocaleForms(text);
    if (!dt.isValid())
        return std::nullopt;
    return QVariant(dt);
}

void TBatchBuilder::open(qint64 id, const QString& phone, const TBatchKey& key, const QByteArray& bytes)
{
    m_open = TBatch{};
    m_open.kind = m_kind;
    m_open.count = 1;
    m_open.ids = QString::number(id);
    m_open.phones = phone;
    m_open.key = key;
    m_open.bytes = bytes;
}

std::optional<TBatch> TBatchBuilder::Add(qint64 id, const QString& phone, const TBatchKey& key,
                                         const QByteArray& bytes)
{
    if (m_open.count == 0) {
        open(id, phone, key, bytes);
        return std::nullopt;
    }
    if (key == m_open.key) {
        ++m_open.count;
        // In place, piece by piece, without a temporary string per row: with batches of 500 this took
        // a quarter of the time the appends of concatenations did.
        m_open.ids.append(QLatin1Char(',')).append(QString::number(id));
        m_open.phones.append(QLatin1Char(',')).append(phone);
        return std::nullopt;
    }
    TBatch closed = std::move(m_open);
    open(id, phone, key, bytes);
    return closed;
}

std::optional<TBatch> TBatchBuilder::Finish()
{
    if (m_open.count == 0)
        return std::nullopt;
    TBatch closed = std::move(m_open);
    m_open = TBatch{};
    return closed;
}
