#include "Batch.h"

#include <QDateTime>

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

QString CleanPhone(const QString& phone)
{
    QString s = phone;
    s.remove(QLatin1Char(' '));
    s.remove(QLatin1Char(','));
    return s;
}

QVariant NormalizeDelayDate(const QVariant& value)
{
    if (value.isNull() || !value.isValid())
        return {};
    if (value.typeId() == QMetaType::QDateTime)
        return value;
    if (value.typeId() == QMetaType::QDate)
        return QDateTime(value.toDate(), QTime(0, 0));
    const QString text = value.toString().trimmed();
    if (text.isEmpty())
        return {};
    // Stores without a date-time type (SQLite) hand back ISO texts.
    QDateTime dt = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!dt.isValid())
        dt = QDateTime::fromString(text, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    if (!dt.isValid())
        dt = QDateTime(QDate::fromString(text, Qt::ISODate), QTime(0, 0));
    return dt.isValid() ? QVariant(dt) : QVariant(text);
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
        m_open.ids += QLatin1Char(',') + QString::number(id);
        m_open.phones += QLatin1Char(',') + phone;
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
