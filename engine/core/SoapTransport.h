#pragma once
// The SOAP transport: the gateway's `SService1` at URl2, texts as hex of UTF-16LE, the password as MD5.

#include "Transport.h"

class TSoapTransport : public TTransport
{
public:
    TSoapTransport();
    bool CheckAccount(TEngineSteps& steps) override;
    QString Submit(const TBatch& batch) override;
    int PauseAfter(const QString& answer) const override;
    void Receive(TEngineSteps& steps, int kind) override;
    bool ReceiveForgets() const override { return true; }

    // The scheduled time as "yyyy-MM-dd HH:mm:ss" (the date alone at midnight) in any locale, hex
    // encoded; empty for a batch sent at once.
    static QString ScheduledTimeText(const QVariant& delayDate);
};
