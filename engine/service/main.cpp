// ZuvoEngineSVC: the message engine's service program.
#include "EngineMain.h"
#include "TDM.h"
#include "Worker.h"

#include <memory>

namespace {

std::unique_ptr<TDM> dataModule;

// Start-up step 3: the data module, whose creation applies the gateway connection settings.
void createDataModule()
{
    dataModule = std::make_unique<TDM>();
}

void destroyDataModule()
{
    dataModule.reset();
}

} // namespace

int main(int argc, char** argv)
{
    return EngineMain(argc, argv, {&CreateWorker, &createDataModule, &destroyDataModule});
}
