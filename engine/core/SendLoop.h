#pragma once
// The loop shared by the three workers: start-up, the send sections with their batching, the receive
// timers and the heartbeat.

#include "CallPool.h"
#include "EngineSteps.h"
#include "FailureEpisode.h"
#include "FaultTries.h"
#include "Transport.h"

#include <QHash>
#include <QSet>

#include <chrono>
#include <memory>

class TSendLoop
{
public:
    TSendLoop(TEngineSteps& steps, TTransport& transport);

    // Runs until a stop or a failed start-up; the connection is closed on the way out.
    void Run();

private:
    bool startUp();
    // One send section; false when the worker must end.
    bool sendSection(int kind);
    void sendRows(int kind);
    // Reads one waiting row into `key`; false when the row was dealt with on its own (marked failed).
    bool readRow(int kind, const TStoreRecord& row, TBatchKey& key, QByteArray& bytes);
    // The batch with the latest time its call may end, from the lease; raises when the lease has too
    // little time left for a call.
    TBatch withDeadline(const TBatch& batch);
    // One call, its outcome handled before it returns (a window of one).
    void sendBatch(const TBatch& batch);
    // Starts the call of a batch on the pool once the window has room for it and no call in flight
    // carries one of its phones, handling the outcomes of the calls that end meanwhile.
    void startCall(const TBatch& batch);
    // Waits for one call in flight to end and handles its outcome.
    void finishCall();
    // Handles the outcomes of every call in flight; raises TGatewayUnreachable when one found the
    // gateway out of reach, unless `quietly` (the section ends for another reason already).
    void finishCalls(bool quietly);
    // The gateway answered the call `call` of `batch` with `answer`.
    void answered(const TBatch& batch, qint64 call, const QString& answer);
    // A submission that raised: a connection failure ends the section (once logged per episode); a
    // fault uses up one of the batch's tries.
    // `call` is the journal's number of the call.
    void submitFailed(const TBatch& batch, qint64 call, const std::exception& e);
    // Writes the outcomes that reached the disk to their rows; a failure is logged with `prefix`.
    void applyReady(const QString& prefix);
    // The gateway answered a call: the end of an episode of it out of reach.
    void gatewayAnswered();
    // The gateway accepted a batch: the end of an episode of faults.
    void batchAccepted();
    // One receive, when its timer is due; false when the worker must end.
    bool receiveIfDue(int kind, std::chrono::steady_clock::time_point& last);
    void receive(int kind);

    // How often a standby engine looks whether the lease is its own.
    static constexpr int LeaseWaitMs = 500;

    TEngineSteps& m_steps;
    // Gateway calls in flight side by side (SendWindow); 1: each call ends before the next one starts.
    int m_window;
    std::unique_ptr<TCallPool> m_pool;
    QHash<qint64, TBatch> m_inFlight;     // by the journal's number of the call
    QHash<QString, int> m_phonesInFlight; // the phones of the calls in flight
    TTransport& m_transport;
    TGlobal& m_global;
    int m_heartbeat = 0;
    TFaultTries m_faults;
    // Since a call found the gateway unreachable, until one is answered.
    TFailureEpisode m_unreachable;
    // Since the gateway answered a batch with a fault, until it accepts one.
    TFailureEpisode m_faulting;
    // Per kind: rows whose removed characters were logged, so that a row retried is logged once.
    QSet<qint64> m_cleanedLogged[2];
    // Per kind (SMS, MMS): the ID after which the next section selects, or 0 for the first waiting row.
    qint64 m_resumeAfter[2] = {0, 0};
};
