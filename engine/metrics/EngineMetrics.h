#pragma once
// The engine's figures for monitoring: one registry of Prometheus metrics that the send loop, its steps
// and its transport feed with what they know already. The metrics server serves it, the state file
// (run/engine-state.json) carries it as JSON: a scrape or a read of the file never touches the store
// or the gateway.

#include "SqlDialect.h"
#include "StoreConnection.h"

#include <prometheus/collectable.h>
#include <prometheus/counter.h>
#include <prometheus/gauge.h>
#include <prometheus/histogram.h>
#include <prometheus/registry.h>

#include <QJsonObject>
#include <QString>

#include <atomic>
#include <chrono>
#include <exception>
#include <memory>
#include <mutex>

class TEngineMetrics : public prometheus::Collectable
{
public:
    // Why rows got Flag 2 without a refusal of the gateway (the label "reason").
    enum class FailReason
    {
        FaultTries,         // the gateway faulted on their batch FaultTries times
        UnreadableSchedule, // a DelayDate that cannot be read
        UnknownOutcome,     // no answer said what became of their call
        InvalidNumber,      // not a phone number
    };

    // Observes the time from its making to its end into a histogram.
    class TTimer
    {
    public:
        explicit TTimer(prometheus::Histogram& histogram)
            : m_histogram(histogram), m_began(std::chrono::steady_clock::now())
        {
        }
        ~TTimer();
        TTimer(const TTimer&) = delete;
        TTimer& operator=(const TTimer&) = delete;

    private:
        prometheus::Histogram& m_histogram;
        std::chrono::steady_clock::time_point m_began;
    };

    // Adds `count` to a counter at its end, whatever way its scope is left.
    class TAddAtEnd
    {
    public:
        TAddAtEnd(prometheus::Counter& counter, const int& count) : m_counter(counter), m_count(count) {}
        ~TAddAtEnd() { m_counter.Increment(m_count); }
        TAddAtEnd(const TAddAtEnd&) = delete;
        TAddAtEnd& operator=(const TAddAtEnd&) = delete;

    private:
        prometheus::Counter& m_counter;
        const int& m_count;
    };

    // `transport` the setting method ("webservice", "soap", "socket"), `store` the setting DBTYPE.
    TEngineMetrics(const QString& transport, const QString& store, const QString& version);

    // The registry's metrics, the age of the oldest waiting row worked out for now.
    std::vector<prometheus::MetricFamily> Collect() const override;
    // The same as the state file carries them (see TEngineState::metrics).
    QJsonObject ToJson() const;

    // A gateway call of `rows` rows of a kind (1 SMS, 2 MMS) is made.
    void CallStarted(int kind, int rows);
    // It ended after `seconds`: with an answer (any answer says the gateway is there) or raising `e`.
    void CallEnded(int kind, double seconds);
    void CallFailed(const std::exception& e);
    void Answered(int kind, int rows, bool accepted);
    void UnknownOutcome(int kind);
    void RowsFailed(int kind, FailReason reason, int rows);
    void RowsFailed(TMessageKind kind, FailReason reason, int rows);
    // A receive was answered: the gateway is there.
    void GatewayAnswered();
    // A selection of waiting rows from after `afterId` (0: from the first) that returned `rows`, of at
    // most `pageSize`.
    void Selected(TMessageKind kind, qint64 afterId, const QList<TStoreRecord>& rows, int pageSize);
    // Sending is held by the engine: its journal cannot be written, the store refuses the outcomes.
    void JournalHeld(bool held);
    void StoreHeld(bool held);
    void JournalFlushed(double seconds);
    void JournalPending(qsizetype records);
    [[nodiscard]] std::unique_ptr<TTimer> StatusUpdate();
    void Fetched(TMessageKind kind, qsizetype messages);
    void Stored(TMessageKind kind, int messages);
    // Stored(kind, stored) when the scope ends, whatever way it is left.
    [[nodiscard]] std::unique_ptr<TAddAtEnd> CountStored(TMessageKind kind, const int& stored);
    void SpoolBytes(TMessageKind kind, qint64 bytes);
    void ReceivePaused(TMessageKind kind, bool paused);
    // The service's state ("running", "paused", ...): a paused service holds the sending too.
    void ServiceState(const QString& state);

private:
    struct TKindFigures
    {
        prometheus::Counter* submitted = nullptr;
        prometheus::Counter* accepted = nullptr;
        prometheus::Counter* refused = nullptr;
        prometheus::Counter* failed[4] = {};
        prometheus::Counter* unknown = nullptr;
        prometheus::Counter* batches = nullptr;
        prometheus::Histogram* callDuration = nullptr;
        prometheus::Counter* fetched = nullptr;
        prometheus::Counter* stored = nullptr;
        prometheus::Gauge* waiting = nullptr;
        prometheus::Gauge* oldestAge = nullptr;
        prometheus::Gauge* spoolBytes = nullptr;
        prometheus::Gauge* receivePaused = nullptr;
        // The running count of the current pass through the table (the worker's thread only), and the
        // creation of the oldest waiting row it found (milliseconds since the epoch; 0: none).
        qint64 passRows = 0;
        std::atomic<qint64> oldestMs{0};
    };
    TKindFigures& figures(int kind) { return m_kinds[kind == 1 ? 0 : 1]; }
    TKindFigures& figures(TMessageKind kind) { return m_kinds[kind == TMessageKind::Sms ? 0 : 1]; }

    std::shared_ptr<prometheus::Registry> m_registry;
    TKindFigures m_kinds[2];
    prometheus::Family<prometheus::Counter>* m_errors = nullptr;
    std::string m_transport;
    prometheus::Gauge* m_reachable = nullptr;
    prometheus::Gauge* m_lastAccepted = nullptr;
    prometheus::Gauge* m_sendPausedService = nullptr;
    prometheus::Gauge* m_sendPausedJournal = nullptr;
    prometheus::Gauge* m_sendPausedStore = nullptr;
    prometheus::Histogram* m_journalFlush = nullptr;
    prometheus::Gauge* m_journalPending = nullptr;
    prometheus::Histogram* m_statusUpdate = nullptr;
};
