#pragma once
// The start-up of the engine's executable, with the parts that belong to other layers passed in: the
// workers, and the data module whose creation applies the gateway settings.

#include "QVService.h"

#include <functional>

class TEngineMetrics;

struct TEngineHooks
{
    // Creates the worker of a transport, which feeds the metrics of the process.
    std::function<std::unique_ptr<TWorker>(const QString& method, TWorkerControl& control,
                                           TEngineMetrics& metrics)>
        createWorker;
    // Start-up step 3: creates the process's data module after the settings.
    std::function<void()> createDataModule;
    // Frees the data module at the end of the process.
    std::function<void()> destroyDataModule;
};

// The whole program: the single-instance lock "QVEngineSvc" (a second copy exits 0 at once), the
// settings, the data module, the service object, then the action of the command line. Returns the
// process's exit status.
int EngineMain(int argc, char** argv, const TEngineHooks& hooks);
