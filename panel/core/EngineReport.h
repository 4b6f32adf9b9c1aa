#pragma once
// What an administrator asks of a running installation: the service status, the waiting rows and how
// long the oldest has waited, the last line of today's log, and the engine's own figures.

#include "EngineStateFile.h"

#include "LeaseInfo.h"

#include <QDateTime>
#include <QJsonObject>
#include <QString>

#include <optional>

class TGlobal;

struct TEngineReport
{
    QString status;
    std::optional<qint64> waitingSms;
    std::optional<qint64> waitingMms;
    // Seconds since the CreateDate of the oldest waiting row of either table; none when no waiting
    // row has a CreateDate.
    std::optional<qint64> oldestWaitingSeconds;
    QString lastLogLine;
    QString storeError; // why the counts (or the lease) are missing
    // Who holds the store's lease: this installation's engine, another one, or none; missing when the
    // store could not be read.
    std::optional<TLeaseState> lease;
    // The engine's state file while it tells the truth (the engine runs, or said it stopped).
    std::optional<TEngineState> engine;

    QJsonObject ToJson() const;
};

// The report of the program folder of `settings`, with the service status `status`, at `now`.
TEngineReport MakeEngineReport(TGlobal& settings, const QString& status, const QDateTime& now);
