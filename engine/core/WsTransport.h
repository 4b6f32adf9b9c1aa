#pragma once
// The web-service transport: the gateway's `ZuvoWSSoap` bound afresh from the description at URL0.

#include "Transport.h"

class TWsTransport : public TTransport
{
public:
    TWsTransport();
    bool CheckAccount(TEngineSteps& steps) override;
    QString Submit(const TBatch& batch) override;
    int PauseAfter(const QString& answer) const override;
    void Receive(TEngineSteps& steps, int kind) override;
    bool ReceiveForgets() const override { return true; }

    // "yyyyMMddHHmmss", or empty for a batch sent at once.
    static QString ScheduledTimeText(const QVariant& delayDate);
};
