#pragma once
// The local journal of gateway outcomes, so that a batch the gateway has answered is never submitted again.

#include <QList>
#include <QSet>
#include <QString>

// Between the gateway's answer and the status update of the batch's rows lies a window: when the update
// fails (database gone, disk full, process killed), the rows would stay waiting and be sent a second time.
// So every outcome is appended here and flushed to disk before its status update runs, and marked done
// after it. Outcomes still pending are applied before the next batch select; until they are, nothing is
// selected, so their rows are never submitted again.
class TOutcomeJournal
{
public:
    struct Outcome
    {
        qint64 seq = 0;
        int kind = 0;   // 1 SMS, other MMS
        QString flag;   // "1" or "2"
        QString status; // the gateway's answer as received
        QString ids;    // "12,13,14"
    };

    // The journal file `path` (its folder is created when missing).
    explicit TOutcomeJournal(QString path);

    // Records an outcome and flushes it to disk; false when it could not be written.
    bool Record(Outcome& outcome);
    // Marks an outcome as applied to the store.
    void Done(const Outcome& outcome);
    // The outcomes recorded and not yet marked done, oldest first.
    QList<Outcome> Pending() const;
    // Whether a record can be written now (a line end is written and synced).
    bool Writable();
    // The lines found torn when the journal was opened (a write that stopped part-way).
    const QList<QByteArray>& TornLines() const { return m_torn; }

    const QString& Path() const { return m_path; }

private:
    QList<Outcome> load(QList<QByteArray>* torn) const;
    bool append(const QByteArray& line, bool sync);

    QString m_path;
    qint64 m_nextSeq = 1;
    QSet<qint64> m_pending; // what the file holds as pending, so that the common case reads nothing
    QList<QByteArray> m_torn;
};
