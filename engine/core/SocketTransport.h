#pragma once
// The binary transport: the gateway's stored procedures through the data module's binary channel.

#include "Transport.h"

class TSocketTransport : public TTransport
{
public:
    TSocketTransport();
    bool CheckAccount(TEngineSteps& steps) override;
    QString Submit(const TBatch& batch) override;
    int PauseAfter(const QString& answer) const override;
    void Receive(TEngineSteps& steps, int kind) override;
    // Every message is acknowledged once stored: the gateway keeps the rest.
    bool ReceiveForgets() const override { return false; }
};
