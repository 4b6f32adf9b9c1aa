#pragma once
// Test doubles of the engine's workers, for the service host's tests: they stand in for the transports
// and talk to nobody. Chosen by `method`: "end" ends at once (as a worker whose start-up failed), "abort"
// aborts the process (a crash); anything else works in rounds of one "send" followed by a 120-second
// stop-aware wait.

#include "Worker.h"

#include <QString>

#include <memory>

// Log lines of the test workers.
QString TestSendLine();      // one per round, where a real worker would send
QString TestWaitEndedLine(); // a 120-second wait that ran to its end (no stop came)
QString TestEndedLine();     // the "end" worker's only line

std::unique_ptr<TWorker> CreateTestWorker(const QString& method, TWorkerControl& control);
