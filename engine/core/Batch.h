#pragma once
// A batch: a run of consecutive waiting rows, in ID order, with an equal batch key, submitted in one call.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QVariant>

#include <chrono>
#include <optional>

enum BatchKind : int
{
    KindSms = 1,
    KindMms = 3, // any kind other than 1 is MMS; the workers pass 3
};

struct TBatchKey
{
    QString content; // SMS text (empty for MMS)
    QString extCode;
    QVariant delayDate; // scheduled time, or a null variant for "at once"
    QString title;      // MMS only
    QString hash;       // MMS only: Sha1Hex of the content bytes

    // Variant equality for the scheduled time: Null equals Null, Null never equals a time.
    bool operator==(const TBatchKey& other) const;
};

struct TBatch
{
    int kind = KindSms;
    int count = 0;
    QString ids;    // "12,13,14"
    QString phones; // the cleaned numbers joined by commas
    TBatchKey key;
    QByteArray bytes; // MMS content of the batch's first row
    // The latest time its call may end: the store's lease must outlast the call.
    std::chrono::steady_clock::time_point deadline = std::chrono::steady_clock::time_point::max();
};

// Collects rows into batches as the send sections read them.
class TBatchBuilder
{
public:
    explicit TBatchBuilder(int kind) : m_kind(kind) {}

    // Adds a row with a valid number. When the row does not join the open batch, the open batch is
    // returned closed and the row opens the next one.
    std::optional<TBatch> Add(qint64 id, const QString& phone, const TBatchKey& key,
                              const QByteArray& bytes = {});
    // Closes the open batch at the end of the rows; nothing when no batch is open.
    std::optional<TBatch> Finish();

private:
    void open(qint64 id, const QString& phone, const TBatchKey& key, const QByteArray& bytes);

    int m_kind;
    TBatch m_open;
};

// The IDs of a batch's "12,13,14" as numbers.
QList<qint64> BatchIdList(const QString& ids);
// The number as submitted: every blank and comma removed.
QString CleanPhone(const QString& phone);
// The scheduled time as the batch carries it: a null variant for NULL or an empty value, else a date-time.
// A text is read in the forms the stores write (ISO with a blank or "T", with or without seconds and
// fractions, with "/" or "." between the date's parts) and in the locale's short and long forms. Nothing
// when the value is no time that can be read: such a row is never sent as "at once".
std::optional<QVariant> ReadDelayDate(const QVariant& value);
