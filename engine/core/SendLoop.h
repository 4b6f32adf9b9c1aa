#pragma once
// The loop shared by the three workers: start-up, the send sections with their batching, the receive
// timers and the heartbeat.

#include "EngineSteps.h"
#include "Transport.h"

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
    bool sendBatch(const TBatch& batch);
    // One receive, when its timer is due; false when the worker must end.
    bool receiveIfDue(int kind, std::chrono::steady_clock::time_point& last);
    void receive(int kind);

    TEngineSteps& m_steps;
    TTransport& m_transport;
    TGlobal& m_global;
    int m_heartbeat = 0;
};
