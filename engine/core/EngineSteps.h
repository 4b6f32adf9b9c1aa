#pragma once
// The steps every worker is built from: the stop-aware wait, the store connection and the work tables,
// the outcome of a submission, and the storing of received messages.

#include "EngineMetrics.h"
#include "IncomingSpool.h"
#include "OutcomeJournal.h"
#include "StoreLease.h"

#include "SqlDialect.h"
#include "StoreConnection.h"

#include <QElapsedTimer>
#include <QHash>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>

class TGlobal;
class TWorkerControl;

// A failed store operation inside a step; `connectionLost` when the store is out of reach.
class TStoreFailure : public std::runtime_error
{
public:
    TStoreFailure(const QString& message, bool lost)
        : std::runtime_error(message.toStdString()), text(message), connectionLost(lost)
    {
    }
    QString text;
    bool connectionLost;
};

// The message of any exception, as a log line carries it.
QString ErrorText(const std::exception& e);

class TEngineSteps
{
public:
    TEngineSteps(TGlobal& global, TWorkerControl& control, TEngineMetrics& metrics,
                 std::function<bool()> terminated);
    // Ends the applier (what it has not written stays in the journal).
    ~TEngineSteps();
    TEngineSteps(const TEngineSteps&) = delete;
    TEngineSteps& operator=(const TEngineSteps&) = delete;

    TGlobal& global() { return m_global; }
    TStoreConnection& Conn1() { return m_conn; }
    TEngineMetrics& Metrics() { return m_metrics; }
    const QString& SpoolPath(TMessageKind kind) { return Spool(kind).Path(); }

    // True when the worker was asked to end (the stop flag or a terminate request). A pause halts the
    // worker here until it is continued or stopped.
    bool Terminated();
    // n seconds in one-second steps; false as soon as a stop is requested.
    bool WaitSeconds(int seconds);
    // Sleeps `ms` milliseconds (SleepX, SleepY), ending early on a stop request.
    void Sleep(int ms);

    // Connects Conn1 when it is not connected, retrying every 30 seconds; false only on a stop request.
    bool ConnectDatabase();
    // Checks that the tables the switched-on activities use are there; false (Conn1 closed) when not.
    bool OpenWorkTables();

    // The waiting rows of SendSms/SendMms. From the first one (`afterId` 0) only once every pending
    // outcome is written to its rows; `afterId` > 0 reads those after it, and must lie at or behind every
    // pending outcome's rows. Throws TStoreFailure.
    QList<TStoreRecord> SelectBatch(TMessageKind kind, qint64 afterId = 0);
    // Flag 2 and "无效号码" for a row with an invalid number. Throws TStoreFailure.
    void MarkInvalid(TMessageKind kind, qint64 id);
    // Flag 2 and `status` for a row that is not submitted at all (a scheduled time that cannot be read).
    // Throws TStoreFailure.
    void MarkFailed(TMessageKind kind, qint64 id, const QString& status);
    // Before a gateway call: the intent of the batch `ids` in the journal, numbered `seq`. False (the hold
    // logged) when the journal cannot take it: the call must not be made.
    bool BeginCall(int kind, const QString& ids, qint64& seq);
    // The call ended with nothing to write to its rows (nothing sent, a fault to be tried again).
    void EndCall(qint64 seq);
    // The outcome of the call `seq`: journaled, and written to the rows once it is on the disk (by
    // ApplyReadyOutcomes or ApplyPendingOutcomes). Without the journal it is written at once; then throws
    // TStoreFailure when the rows could not be updated.
    void RecordOutcome(qint64 seq, int kind, bool accepted, const QString& answer, const QString& ids);
    // The call may have reached the gateway, but no answer that says what became of it came (`why`):
    // after the settings UnknownOutcome and UnknownResends, the rows are submitted again or marked failed
    // with UnknownStatus; logged with the IDs.
    void UnknownOutcome(qint64 seq, int kind, const QString& ids, const QString& why);
    // Has the outcomes that reached the disk written to the rows once enough of them wait or the last
    // such write lies a moment back: by the applier, a thread with a store connection of its own, while
    // the worker goes on. What it cannot write stays pending and is applied later.
    void ApplyReadyOutcomes();
    // Deals with the calls an earlier run left without an end, then waits for the journal's flush and
    // writes every pending outcome, on the worker's connection (after the applier's write under way, if
    // any). Throws TStoreFailure.
    void ApplyPendingOutcomes();
    // The same, when an outcome of the kind (or a call of an earlier run) is among them.
    void ApplyPendingOutcomes(TMessageKind kind);
    // Inserts one received message (fetched and acknowledged one by one). Throws TStoreFailure.
    void InsertIncoming(TMessageKind kind, const TIncomingRow& row);

    // Stores the spooled messages of a kind first, keeping in the spool those that still fail. Returns
    // the count stored. Throws TStoreFailure when the connection is lost.
    int StoreSpooled(TMessageKind kind);

    // What a receive does when one fetched message cannot be stored.
    enum class OnStoreError
    {
        LogAndContinue, // log the record, go on with the next one
        LogAndStop,     // log the record, leave the rest for the next receive
        Raise,          // leave the rest for the next receive and raise the error to the receive's guard
    };
    // Stores fetched messages: they are spooled first, and what could not be stored stays spooled for
    // the next receive. `recordError` starts the line of a record that failed ("WS 接收失败 S=").
    // Returns the count stored. A lost connection always raises TStoreFailure.
    int StoreFetched(TMessageKind kind, const TParsedIncoming& fetched, OnStoreError onError,
                     const QString& recordError);
    // Whether the store takes the outcomes of calls. Once it refused them (a file the engine may not
    // write, a statement the store rejects, but not a lost connection), nothing is submitted until every
    // pending outcome is written: the episode is logged once when it begins, with the store's file, its
    // owner and mode, and once when it ends. Meanwhile the journal keeps them.
    bool OutcomesWritable();
    bool OutcomesHeld() const { return m_outcomesHeld; }
    // Whether the outcome journal can take a record now. While it cannot, nothing is submitted; this is
    // logged once a minute, and once more when the journal can be written again.
    bool JournalWritable();
    // Whether a receive may fetch messages of a kind: the gateway forgets what it hands out, so a fetch
    // needs the spool or the store to take it. While neither can, one log line says so, and one more
    // when receiving goes on.
    bool CanTakeIncoming(TMessageKind kind);

    // The store's lease. Taken and renewed from StartLease() on; handed back by ReleaseLease().
    void StartLease() { m_lease.Start(); }
    // Whether this engine may send and receive now. When it has just taken the lease, the calls left out
    // by the engine that held it before (or by an earlier run) are dealt with first. Never throws.
    bool HoldsLease();
    // The latest time a call started now may end, within the lease; none when the lease has too little
    // left (the call must not be made).
    std::optional<TStoreLease::Clock::time_point> CallDeadline() { return m_lease.CallDeadline(); }
    // Waits up to `ms` milliseconds (time-scaled) for the lease to be this engine's, ending early on a stop.
    void WaitForLease(int ms);
    // While another engine holds the lease: what this engine's journal still holds is written to the rows
    // (a failure logged once until it succeeds).
    void SettleWhileWaiting();
    // Ends the renewals and hands the lease back, so that a standby engine takes over at once.
    void ReleaseLease();
    // The calls the claims in the store name, left without an outcome by another engine or an earlier
    // run: after the settings UnknownOutcome and UnknownResends, their rows are submitted again or marked
    // failed. This engine's own journal is written to the rows first. Throws TStoreFailure.
    void TakeOver();

    static inline const QString UnknownStatus = QStringLiteral("发送结果未知");

private:
    [[noreturn]] void fail();
    void unknownOutcome(qint64 seq, int kind, const QString& ids, const QString& why, int resends);
    // How often the rows of `ids` were submitted again after unknown outcomes (the most of any of them).
    int resendsOf(int kind, const QString& ids) const;
    void forgetResends(int kind, const QString& ids);
    void applyOutcomes(bool all);
    // Writes `ready` to the rows on `conn` in one transaction and marks them done; false (the error in
    // `conn`) when it could not. Called with m_applyLock held.
    bool writeOutcomes(TStoreConnection& conn, const QList<TOutcomeJournal::Outcome>& ready);
    // Drops the claims of the calls `seqs` (ended with nothing to write); what cannot be dropped now is
    // dropped with the next outcomes written.
    void dropClaims(const QList<qint64>& seqs);
    // An update of `ids` that changed fewer rows than it names: logs, from the rows themselves, which ones
    // it left alone and why. Returns the rows still waiting; throws TStoreFailure when `raise` and the
    // rows cannot be read.
    QString reportLeftRows(TStoreConnection& conn, TMessageKind kind, const QString& ids, bool raise = false);
    void applierLoop();
    // The store refused a write of outcomes on `conn` (its error): the start of an episode.
    void outcomesRefused(TStoreConnection& conn);
    // Outcomes were written: the end of an episode, if one was going.
    void outcomesTaken();
    // The spool of fetched, not yet stored messages of a kind.
    TIncomingSpool& Spool(TMessageKind kind) { return kind == TMessageKind::Sms ? m_smsSpool : m_mmsSpool; }

    TGlobal& m_global;
    TWorkerControl& m_control;
    TEngineMetrics& m_metrics;
    std::function<bool()> m_terminated;
    TStoreConnection m_conn;
    TSqlDialect m_dialect;
    int m_queryCnt;
    TOutcomeJournal m_journal;
    TStoreLease m_lease;
    QList<qint64> m_claimsToDrop; // under m_applyLock
    int m_takenOver = 0;          // the lease's acquisitions dealt with
    TIncomingSpool m_smsSpool;
    TIncomingSpool m_mmsSpool;
    QElapsedTimer m_lastApply; // since the applier was last asked to write outcomes
    std::mutex m_applyLock;    // one writer of outcomes at a time: the worker or the applier
    std::thread m_applier;
    std::mutex m_applierMutex;
    std::condition_variable m_applierWake;
    bool m_applierAsked = false;
    bool m_applierStop = false;
    static constexpr qsizetype ApplyGroup = 64;
    static constexpr qint64 ApplyDelayMs = 250;
    bool m_journalHeld = false;
    std::atomic<bool> m_outcomesHeld{false};
    QElapsedTimer m_journalWarned;
    // Per kind: rows submitted again after unknown outcomes, and how often, until they get an outcome.
    QHash<qint64, int> m_resent[2];
    bool m_smsSpoolFailing = false;
    bool m_mmsSpoolFailing = false;
    bool m_smsReceiveHeld = false;
    bool m_settleFailing = false;
    bool m_mmsReceiveHeld = false;
};

TMessageKind MessageKindOf(int kind);
