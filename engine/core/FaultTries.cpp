/*
 * Keeps fault tries per row id in two tables, one for kind 1 and one for every other kind. Faulted
 * merges a batch's rows into one entry and counts the fault only when an acceptance came after the
 * batch's last fault. Rows whose tries reach the limit are dropped.
 */
#include "FaultTries.h"

#include "Batch.h"

#include <algorithm>

void TFaultTries::Accepted(int kind, const QString& ids)
{
    ++m_accepted;
    Forget(kind, ids);
}

int TFaultTries::Faulted(int kind, const QString& ids)
{
    QHash<qint64, Entry>& known = rows(kind);
    const QList<qint64> list = BatchIdList(ids);
    // A batch is as far as its furthest row: rows that joined it since share its tries.
    bool seen = false;
    Entry batch;
    for (qint64 id : list) {
        const auto it = known.constFind(id);
        if (it == known.cend())
            continue;
        batch.tries = std::max(batch.tries, it->tries);
        batch.acceptedAtFault = std::max(batch.acceptedAtFault, it->acceptedAtFault);
        seen = true;
    }
    // With 5 acceptances at this batch's last fault and 7 now, the fault counts; with 5 still, the
    // tries stay as they were.
    const quint64 since = seen ? batch.acceptedAtFault : m_acceptedAtLastFault;
    if (m_accepted > since)
        ++batch.tries;
    batch.acceptedAtFault = m_accepted;
    m_acceptedAtLastFault = m_accepted;
    // Exhausted rows are removed rather than stored, so the caller must mark them failed.
    if (Exhausted(batch.tries)) {
        Forget(kind, ids);
        return batch.tries;
    }
    for (qint64 id : list)
        known.insert(id, batch);
    return batch.tries;
}

void TFaultTries::Forget(int kind, const QString& ids)
{
    QHash<qint64, Entry>& known = rows(kind);
    if (known.isEmpty())
        return;
    for (qint64 id : BatchIdList(ids))
        known.remove(id);
}
