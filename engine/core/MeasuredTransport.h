#pragma once
// A transport that feeds the engine's metrics with its calls: batches and rows submitted, the duration
// of each submission, the failures by class, whether the gateway answers, and the spool after a receive.
// Everything else is the transport it wraps.

#include "EngineMetrics.h"
#include "Transport.h"

class TMeasuredTransport : public TTransport
{
public:
    TMeasuredTransport(TTransport& inner, TEngineMetrics& metrics);

    bool CheckAccount(TEngineSteps& steps) override;
    // May run on several threads at once (a window of calls), as the transport's own.
    QString Submit(const TBatch& batch) override;
    int PauseAfter(const QString& answer) const override;
    void Receive(TEngineSteps& steps, int kind) override;
    bool ReceiveForgets() const override;

private:
    TTransport& m_inner;
    TEngineMetrics& m_metrics;
};
