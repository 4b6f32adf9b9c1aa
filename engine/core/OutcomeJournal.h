#pragma once
// The local journal of gateway calls and their outcomes, so that a batch the gateway has answered is never
// submitted again, and a batch whose call may have reached the gateway unanswered is known.

#include <QList>
#include <QMap>
#include <QString>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

// Between the gateway's answer and the status update of the batch's rows lies a window: when the update
// fails (database gone, disk full, process killed), the rows would stay waiting and be sent a second time.
// So every outcome is appended here before its status update runs, and marked done after it. Outcomes
// still pending are applied before a batch select that starts at the first waiting row; a select that
// goes on after the last row of a page reads only rows behind every pending outcome's. Either way their
// rows are never submitted again.
//
// The file stays open. Records are appended with one write each, which the page cache keeps when the
// process dies; the flush to the disk (fdatasync) runs on a thread of the journal's own, one flush for
// everything appended since the last one, while the worker goes on with its next call. A flush starts at
// most GatherTime after the first record it covers (at once when someone waits for it), so a record is
// on the disk at most that long plus one flush after it was written. An outcome is
// handed out for its status update only once the flush that covers it has ended, so the store never holds
// a state the journal could lose to a power failure.
//
// Before each call an intent names the batch; the call's end closes it (an outcome, or "done" when nothing
// is to be written to the rows). An intent still open when the journal is opened is a call that the
// process did not live to see the end of: the gateway may or may not have taken the batch.
class TOutcomeJournal
{
public:
    struct Outcome
    {
        qint64 seq = 0;
        int kind = 0;      // 1 SMS, other MMS
        QString flag;      // "1" or "2"
        QString status;    // the gateway's answer as received
        QString ids;       // "12,13,14"
        bool late = false; // found in the file at opening, or handed out before and not marked done
    };
    struct Intent
    {
        qint64 seq = 0;
        int kind = 0;
        QString ids;
        int resends = 0; // how often the rows were submitted again after unknown outcomes before this call
    };

    // The journal file `path` (its folder is created when missing).
    explicit TOutcomeJournal(QString path);
    // Flushes what was appended and ends the flushing thread.
    ~TOutcomeJournal();
    TOutcomeJournal(const TOutcomeJournal&) = delete;
    TOutcomeJournal& operator=(const TOutcomeJournal&) = delete;

    // Before a call: records the intent and gives it its number. `durable`: returns only once the intent
    // is on the disk. False when it could not be written (or flushed).
    bool Intend(Intent& intent, bool durable);
    // A call that ended with nothing to write to its rows (nothing sent, a fault to be tried again).
    void Close(qint64 seq);
    // Records an outcome under the number of its call's intent (0: a new number) and starts a flush in the
    // background. False when it could not be written: the caller applies it without the journal.
    bool Record(Outcome& outcome);
    // The outcomes that are on the disk and not marked done, oldest first. `all`: first waits for the
    // flush of everything recorded. `flushFailed` is set when a flush failed since the last call: the
    // outcomes it covered are handed out all the same, the store being their only safe place left.
    QList<Outcome> Ready(bool all, bool* flushFailed = nullptr);
    // Calls `observer` with the duration in seconds of every flush to the disk (on the flushing thread).
    void SetFlushObserver(std::function<void(double)> observer);
    // Marks outcomes as applied to the store.
    void Done(const QList<Outcome>& outcomes);
    // The outcomes recorded and not marked done.
    qsizetype PendingCount();
    // Whether an outcome of the kind (1 SMS, other MMS) is recorded and not marked done.
    bool HasPending(int kind);
    // The intents found open when the journal was opened, oldest first.
    const QList<Intent>& Unknown() const { return m_unknown; }
    // Forgets the open intents of an earlier run once they were dealt with (closed or given an outcome).
    void ClearUnknown();
    // Empties the file when nothing in it is needed any more, and it has grown or holds torn lines that
    // were reported (so that they are reported once).
    void CompactIfIdle();
    // Whether a record can be written now: a line end is written, and no flush failed since the last
    // look.
    bool Writable();
    // The lines found torn when the journal was opened (a write that stopped part-way).
    const QList<QByteArray>& TornLines() const { return m_torn; }

    const QString& Path() const { return m_path; }

private:
    struct Entry
    {
        Outcome outcome;
        quint64 gen = 0; // the write that holds it; on the disk once m_flushedGen reaches it
        bool handedOut = false;
    };

    void load();
    // Opens the file when it is not open or no longer the one at the path; false when it cannot.
    bool ensureOpen(std::unique_lock<std::mutex>& lock);
    // Appends one record with one write; false when it did not reach the file whole.
    bool append(std::unique_lock<std::mutex>& lock, const QByteArray& line);
    // Starts a flush of everything appended so far and, with `wait`, waits for its end; false when it
    // failed.
    bool flush(std::unique_lock<std::mutex>& lock, bool wait);
    void flusherLoop();
    void compactIfIdle(std::unique_lock<std::mutex>& lock);

    QString m_path;
    qint64 m_nextSeq = 1;
    QMap<qint64, Entry> m_pending; // recorded, not done
    QMap<qint64, int> m_open;      // intents of this run without their end, by number (the kind)
    QList<Intent> m_unknown;
    QList<QByteArray> m_torn;
    bool m_compactTorn = false; // the file holds torn lines: emptied at the first chance

    std::mutex m_lock;
    std::condition_variable m_changed; // a flush ended
    std::thread m_flusher;
    std::function<void(double)> m_flushObserver;
    int m_fd = -1;
    bool m_freshLine = false; // the file may end within a line: the next record starts a new one
    quint64 m_writtenGen = 0; // counts the writes
    quint64 m_flushGoal = 0;  // the write a flush was asked to cover
    quint64 m_flushedGen = 0; // the last write known to be on the disk
    enum class FlusherState
    {
        Idle,      // waits for a flush to be asked for
        Gathering, // a flush was asked for; waits a moment for more records to share it
        Flushing,  // in fdatasync, on the descriptor it took
    };
    FlusherState m_flusherState = FlusherState::Idle;
    std::condition_variable m_flusherWake; // wakes the flusher
    int m_waiters = 0;                     // callers waiting for a flush to end
    static constexpr std::chrono::milliseconds GatherTime{2};
    int m_flushErrors = 0;    // failed flushes
    int m_reportedErrors = 0; // of which Ready() told
    int m_checkedErrors = 0;  // of which Writable() told
    bool m_stopping = false;
};
