#pragma once
// The tries of batches that the gateway answers with a fault. A fault counts against a batch only when the
// gateway accepted another batch since the batch's previous fault (for a batch's first fault: since the
// last fault of any batch). During an outage, when every batch fails alike, no fault counts beyond the
// first one after the last acceptance, so nobody's tries are used up; a batch that fails among accepted
// ones runs out of tries and is marked failed instead of being selected again on every pass.

#include <QHash>
#include <QString>

class TFaultTries
{
public:
    // `limit`: the counted faults a batch may get; the one that reaches it ends the batch's tries.
    explicit TFaultTries(int limit) : m_limit(limit < 1 ? 1 : limit) {}

    // The gateway accepted the batch of `ids`: its rows start afresh, and the next fault of any other
    // batch counts.
    void Accepted(int kind, const QString& ids);
    // The gateway answered the batch of `ids` with a fault. Returns the batch's counted faults; when they
    // reach the limit the rows are forgotten here and must be marked failed by the caller.
    int Faulted(int kind, const QString& ids);
    bool Exhausted(int tries) const { return tries >= m_limit; }
    // The rows of `ids` left the queue otherwise (refused, marked failed).
    void Forget(int kind, const QString& ids);

private:
    struct Entry
    {
        int tries = 0;
        quint64 acceptedAtFault = 0; // m_accepted at the batch's last fault
    };
    QHash<qint64, Entry>& rows(int kind) { return m_rows[kind == 1 ? 0 : 1]; }

    int m_limit;
    quint64 m_accepted = 0;
    quint64 m_acceptedAtLastFault = 0; // m_accepted at the last fault of any batch
    QHash<qint64, Entry> m_rows[2];
};
