/*
 * Builds one registry per engine and resolves every labelled child once in the constructor,
 * keeping plain pointers so that the feeding methods only increment, set or observe. SMS takes
 * index 0 and MMS index 1 of the per-kind figures. The oldest-row age is the one figure worked out
 * late: Selected records a creation time, and Collect, which ToJson also calls, turns it into an
 * age for now. Gateway errors are the one family kept whole, since their class is known only when
 * a call fails.
 */
#include "EngineMetrics.h"

#include "TGatewayError.h"
#include "TRoError.h"

#include <prometheus/family.h>

#include <QDateTime>
#include <QJsonArray>

namespace {

using prometheus::Histogram;

// Call durations range from 5 ms to 120 s, journal flushes from 0.5 ms to 1 s, and status writes
// from 1 ms to 10 s.
const Histogram::BucketBoundaries callBuckets{0.005, 0.01, 0.025, 0.05, 0.1, 0.25, 0.5,
                                              1,     2.5,  5,     10,   30,  60,   120};
const Histogram::BucketBoundaries flushBuckets{0.0005, 0.001, 0.0025, 0.005, 0.01, 0.025, 0.05, 0.1, 0.25, 1};
const Histogram::BucketBoundaries updateBuckets{0.001, 0.0025, 0.005, 0.01, 0.025, 0.05,
                                                0.1,   0.25,   0.5,   1,    2.5,   10};

// Index 0 names SMS and 1 MMS, as figures() maps them. reasonNames follows the order of
// FailReason, whose value indexes it.
const char* const kindNames[2] = {"sms", "mms"};
const char* const reasonNames[4] = {"fault_tries", "unreadable_schedule", "unknown_outcome",
                                    "invalid_number"};

// The class of a failed gateway call, as the label "class" names it; null for a failure that is not
// the gateway's (the store's, during a receive).
const char* errorClass(const std::exception& e)
{
    // Transport errors split on whether the request went out: before it, "connect"; after it,
    // "timeout". A gateway error of a kind not listed here falls through to the checks below.
    if (const auto* g = dynamic_cast<const TGatewayError*>(&e)) {
        switch (g->kind()) {
        case TGatewayError::Kind::Transport:
            return g->requestSent() ? "timeout" : "connect";
        case TGatewayError::Kind::Http:
            return "http";
        case TGatewayError::Kind::Fault:
            return "fault";
        case TGatewayError::Kind::Answer:
            return "unreadable";
        }
    }
    if (const auto* t = dynamic_cast<const TRoTransportError*>(&e))
        return t->requestSent() ? "timeout" : "connect";
    if (dynamic_cast<const TRoRemoteError*>(&e))
        return "fault";
    if (dynamic_cast<const TRoAnswerError*>(&e))
        return "unreadable";
    // CallFailed counts nothing for any other exception.
    return nullptr;
}

// The steady clock keeps changes of the wall clock out of the durations.
double secondsSince(std::chrono::steady_clock::time_point began)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
}

QJsonObject labelsOf(const prometheus::ClientMetric& metric)
{
    QJsonObject labels;
    for (const auto& l : metric.label)
        labels.insert(QString::fromStdString(l.name), QString::fromStdString(l.value));
    return labels;
}

} // namespace

TEngineMetrics::TTimer::~TTimer()
{
    // This runs when the owner drops the timer, so the elapsed span covers its whole scope.
    m_histogram.Observe(secondsSince(m_began));
}

TEngineMetrics::TEngineMetrics(const QString& transport, const QString& store, const QString& version)
    : m_registry(std::make_shared<prometheus::Registry>()), m_transport(transport.toStdString())
{
    using namespace prometheus;
    Registry& r = *m_registry;
    const auto counter = [&r](const char* name, const char* help) -> Family<Counter>& {
        return BuildCounter().Name(name).Help(help).Register(r);
    };
    const auto gauge = [&r](const char* name, const char* help) -> Family<Gauge>& {
        return BuildGauge().Name(name).Help(help).Register(r);
    };
    const auto histogram = [&r](const char* name, const char* help) -> Family<Histogram>& {
        return BuildHistogram().Name(name).Help(help).Register(r);
    };
    const std::string t = m_transport;
    auto& submitted = counter("zuvo_rows_submitted_total",
                              "Rows carried by gateway calls made (a row submitted again counts again).");
    auto& accepted = counter("zuvo_rows_accepted_total", "Rows whose batch the gateway accepted.");
    auto& refused =
        counter("zuvo_rows_refused_total", "Rows whose batch the gateway answered with a refusal.");
    auto& failed = counter("zuvo_rows_failed_total", "Rows marked failed without a refusal, by reason.");
    auto& unknown =
        counter("zuvo_unknown_outcomes_total",
                "Gateway calls whose request went out without an answer that says what became of it.");
    auto& batches = counter("zuvo_batches_total", "Gateway calls made with a batch.");
    auto& callDuration =
        histogram("zuvo_gateway_call_duration_seconds", "Duration of the gateway calls that submit a batch.");
    auto& fetched = counter("zuvo_incoming_fetched_total", "Incoming messages fetched from the gateway.");
    auto& stored = counter("zuvo_incoming_stored_total", "Incoming messages stored in the message store.");
    auto& waiting =
        gauge("zuvo_rows_waiting", "Waiting rows the send loop's last pass through the table found.");
    auto& oldest =
        gauge("zuvo_oldest_waiting_row_age_seconds",
              "Age of the oldest waiting row the last selection from the first waiting row found.");
    auto& spool = gauge("zuvo_incoming_spool_bytes", "Size of the spool of fetched messages not yet stored.");
    auto& receivePaused =
        gauge("zuvo_receive_paused", "1 while neither the spool nor the store can take fetched messages.");
    // Counters and the call histogram carry both kind and transport, while the gauges that
    // describe the table or the spool carry kind only. The pointers stay valid while m_registry,
    // held for this object's life, keeps the families.
    for (int i = 0; i < 2; ++i) {
        TKindFigures& k = m_kinds[i];
        const Labels labels{{"kind", kindNames[i]}, {"transport", t}};
        const Labels kind{{"kind", kindNames[i]}};
        k.submitted = &submitted.Add(labels);
        k.accepted = &accepted.Add(labels);
        k.refused = &refused.Add(labels);
        // There is one child per reason, so every reason shows 0 before its first row fails.
        for (int reason = 0; reason < 4; ++reason)
            k.failed[reason] =
                &failed.Add({{"kind", kindNames[i]}, {"transport", t}, {"reason", reasonNames[reason]}});
        k.unknown = &unknown.Add(labels);
        k.batches = &batches.Add(labels);
        k.callDuration = &callDuration.Add(labels, callBuckets);
        k.fetched = &fetched.Add(labels);
        k.stored = &stored.Add(labels);
        k.waiting = &waiting.Add(kind);
        k.oldestAge = &oldest.Add(kind);
        k.spoolBytes = &spool.Add(kind);
        k.receivePaused = &receivePaused.Add(kind);
    }
    m_errors = &counter("zuvo_gateway_errors_total",
                        "Failed gateway calls by class: connect, timeout, http, fault, unreadable.");
    // Each class's child is made ahead of time so that all five read 0 until a failure. CallFailed
    // later gets the same child back from Add with these labels.
    for (const char* c : {"connect", "timeout", "http", "fault", "unreadable"})
        m_errors->Add({{"transport", t}, {"class", c}});
    // Presumed there until a call finds it out of reach.
    m_reachable =
        &gauge("zuvo_gateway_reachable", "1 while the gateway answers, 0 since a call found it out of reach.")
             .Add({{"transport", t}});
    m_reachable->Set(1);
    // This gauge has no labels and stays 0 until Answered records an accepted batch.
    m_lastAccepted = &gauge("zuvo_last_accepted_batch_timestamp_seconds",
                            "When the gateway last accepted a batch (seconds since the epoch; 0: not yet).")
                          .Add({});
    auto& paused =
        gauge("zuvo_send_paused", "1 while sending is held, by cause: service (paused), journal, store.");
    m_sendPausedService = &paused.Add({{"cause", "service"}});
    m_sendPausedJournal = &paused.Add({{"cause", "journal"}});
    m_sendPausedStore = &paused.Add({{"cause", "store"}});
    m_journalFlush = &histogram("zuvo_journal_flush_duration_seconds",
                                "Duration of the outcome journal's flushes to the disk.")
                          .Add({}, flushBuckets);
    m_journalPending =
        &gauge("zuvo_journal_records_pending", "Outcomes in the journal not yet written to their rows.")
             .Add({});
    m_statusUpdate = &histogram("zuvo_status_update_duration_seconds",
                                "Duration of the writes of outcomes to their rows (one transaction each).")
                          .Add({}, updateBuckets);
    gauge("zuvo_build_info", "The engine's version, transport and store kind; always 1.")
        .Add({{"version", version.toStdString()}, {"transport", t}, {"store", store.toStdString()}})
        .Set(1);
}

std::vector<prometheus::MetricFamily> TEngineMetrics::Collect() const
{
    // The age is worked out at collection, so it grows between selections. A row created 90,500 ms
    // before now gives 90.5. No row (0) gives 0, and a creation time ahead of now also gives 0
    // rather than a negative age.
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    for (const TKindFigures& k : m_kinds) {
        const qint64 oldest = k.oldestMs;
        k.oldestAge->Set(oldest > 0 ? static_cast<double>(std::max<qint64>(0, now - oldest)) / 1000 : 0);
    }
    return m_registry->Collect();
}

QJsonObject TEngineMetrics::ToJson() const
{
    QJsonObject json;
    // This goes through Collect, so the state file sees the same refreshed age as a scrape.
    for (const prometheus::MetricFamily& family : Collect()) {
        QJsonArray samples;
        for (const prometheus::ClientMetric& m : family.metric) {
            QJsonObject sample{{QStringLiteral("labels"), labelsOf(m)}};
            switch (family.type) {
            case prometheus::MetricType::Counter:
                sample.insert(QStringLiteral("value"), m.counter.value);
                break;
            case prometheus::MetricType::Gauge:
                sample.insert(QStringLiteral("value"), m.gauge.value);
                break;
            case prometheus::MetricType::Histogram:
                // Histograms keep only their count and sum; bucket counts are left out of the
                // JSON.
                sample.insert(QStringLiteral("count"), static_cast<double>(m.histogram.sample_count));
                sample.insert(QStringLiteral("sum"), m.histogram.sample_sum);
                break;
            default:
                // Other metric types are skipped: this continue moves to the next sample without
                // appending it.
                continue;
            }
            samples.append(sample);
        }
        json.insert(QString::fromStdString(family.name), samples);
    }
    return json;
}

void TEngineMetrics::CallStarted(int kind, int rows)
{
    // For example, a batch of 50 rows adds 1 to batches and 50 to submitted.
    TKindFigures& k = figures(kind);
    k.batches->Increment();
    k.submitted->Increment(rows);
}

void TEngineMetrics::CallEnded(int kind, double seconds)
{
    figures(kind).callDuration->Observe(seconds);
}

void TEngineMetrics::CallFailed(const std::exception& e)
{
    const char* c = errorClass(e);
    // A failure that errorClass does not classify leaves both the error counters and the
    // reachability untouched.
    if (!c)
        return;
    // Add returns the child made in the constructor for these labels.
    m_errors->Add({{"transport", m_transport}, {"class", c}}).Increment();
    // The first letter tells the classes apart: only connect and timeout begin with c and t. http,
    // fault and unreadable mean an answer came back, so the gateway counts as reachable.
    const bool unreachable = c[0] == 'c' || c[0] == 't'; // connect, timeout: no answer at all
    m_reachable->Set(unreachable ? 0 : 1);
}

void TEngineMetrics::Answered(int kind, int rows, bool accepted)
{
    GatewayAnswered();
    TKindFigures& k = figures(kind);
    (accepted ? k.accepted : k.refused)->Increment(rows);
    if (accepted)
        m_lastAccepted->Set(static_cast<double>(QDateTime::currentMSecsSinceEpoch()) / 1000);
}

void TEngineMetrics::UnknownOutcome(int kind)
{
    figures(kind).unknown->Increment();
}

void TEngineMetrics::RowsFailed(int kind, FailReason reason, int rows)
{
    // The enum's value indexes failed[], which is laid out in reasonNames order. Kind 1 is SMS,
    // and any other int is MMS.
    figures(kind).failed[static_cast<int>(reason)]->Increment(rows);
}

void TEngineMetrics::RowsFailed(TMessageKind kind, FailReason reason, int rows)
{
    figures(kind).failed[static_cast<int>(reason)]->Increment(rows);
}

void TEngineMetrics::GatewayAnswered()
{
    m_reachable->Set(1);
}

void TEngineMetrics::Selected(TMessageKind kind, qint64 afterId, const QList<TStoreRecord>& rows,
                              int pageSize)
{
    TKindFigures& k = figures(kind);
    // An afterId of 0 or less starts a new pass: the running count resets, and the first row's
    // CreateDate becomes the oldest. An empty page or an unreadable date leaves 0.
    if (afterId <= 0) {
        k.passRows = 0;
        const QDateTime created =
            rows.isEmpty() ? QDateTime() : rows.first().dateTime(QStringLiteral("CreateDate"));
        k.oldestMs = created.isValid() ? created.toMSecsSinceEpoch() : 0;
    }
    k.passRows += rows.size();
    // A full page leaves more to read: the count so far is the least there is.
    if (rows.size() < pageSize || k.passRows > k.waiting->Value())
        k.waiting->Set(static_cast<double>(k.passRows));
}

void TEngineMetrics::JournalHeld(bool held)
{
    m_sendPausedJournal->Set(held ? 1 : 0);
}

void TEngineMetrics::StoreHeld(bool held)
{
    m_sendPausedStore->Set(held ? 1 : 0);
}

void TEngineMetrics::JournalFlushed(double seconds)
{
    m_journalFlush->Observe(seconds);
}

void TEngineMetrics::JournalPending(qsizetype records)
{
    m_journalPending->Set(static_cast<double>(records));
}

std::unique_ptr<TEngineMetrics::TTimer> TEngineMetrics::StatusUpdate()
{
    // The timer observes into the status-update histogram when the caller releases the returned
    // pointer.
    return std::make_unique<TTimer>(*m_statusUpdate);
}

void TEngineMetrics::Fetched(TMessageKind kind, qsizetype messages)
{
    figures(kind).fetched->Increment(static_cast<double>(messages));
}

void TEngineMetrics::Stored(TMessageKind kind, int messages)
{
    figures(kind).stored->Increment(messages);
}

std::unique_ptr<TEngineMetrics::TAddAtEnd> TEngineMetrics::CountStored(TMessageKind kind, const int& stored)
{
    // The counter reads `stored` through a reference when the object dies, so the caller's final
    // count is the one added. That int must outlive the returned object.
    return std::make_unique<TAddAtEnd>(*figures(kind).stored, stored);
}

void TEngineMetrics::SpoolBytes(TMessageKind kind, qint64 bytes)
{
    figures(kind).spoolBytes->Set(static_cast<double>(bytes));
}

void TEngineMetrics::ReceivePaused(TMessageKind kind, bool paused)
{
    figures(kind).receivePaused->Set(paused ? 1 : 0);
}

void TEngineMetrics::ServiceState(const QString& state)
{
    // Only the exact text "paused" holds sending; any other state clears the gauge.
    m_sendPausedService->Set(state == QLatin1String("paused") ? 1 : 0);
}
