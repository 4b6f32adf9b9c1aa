// ZuvoEngineSVC: the message engine's service program.
#include "EngineMain.h"
#include "TDM.h"
#include "Worker.h"

#include <memory>

namespace {

std::unique_ptr<TDM> dataModule;

// Start-up step 4: the data module, whose creation applies the gateway connection settings.
void createDataModule()
{
    dataModule = std::make_unique<TDM>();
}

// The store connection is opened, used and closed by the worker on its own thread, so by the time the
// stop has waited for the worker there is nothing left to disconnect here.
void disconnectDatabase() {}

void destroyDataModule()
{
    dataModule.reset();
}

} // namespace

int main(int argc, char** argv)
{
    return EngineMain(argc, argv,
                      {&CreateWorker, &createDataModule, &disconnectDatabase, &destroyDataModule});
}
