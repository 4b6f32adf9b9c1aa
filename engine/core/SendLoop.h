#pragma once
// The loop shared by the three workers: start-up, the send sections with their batching, the receive
// timers and the heartbeat.

#include "EngineSteps.h"
#include "FailureEpisode.h"
#include "FaultTries.h"
#include "Transport.h"

#include <QSet>

#include <chrono>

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
    void sendBatch(const TBatch& batch);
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

    TEngineSteps& m_steps;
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
