// The engine's executable with test workers in place of the transports (a test double): the service
// host, its signals, lock, state file and command line are the real ones.
#include "EngineMain.h"
#include "TestWorkers.h"

int main(int argc, char** argv)
{
    const auto createWorker = [](const QString& method, TWorkerControl& control, TEngineMetrics&) {
        return CreateTestWorker(method, control);
    };
    return EngineMain(argc, argv, {createWorker, {}, {}});
}
