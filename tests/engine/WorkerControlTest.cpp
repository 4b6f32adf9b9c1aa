/*
 * Checks that a paused TWorkerControl holds a worker thread inside CheckPoint until the main
 * thread either continues it or sets the global stop flag and releases it for stop; one loop runs
 * both endings.
 */
#include "WorkerControl.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

using WorkerControlTest = TempFolderTest;

TEST_F(WorkerControlTest, PauseHaltsAtTheCheckPointUntilContinueOrStop)
{
    TGlobal& g = loadGlobal();
    for (bool endByStop : {false, true}) {
        g.IsStop = false;
        TWorkerControl control;
        control.Pause();
        std::atomic<bool> passed{false};
        std::thread worker([&] {
            control.CheckPoint();
            passed = true;
        });
        // Spinning until IsHalted makes sure the worker has really reached the check point, so the
        // check below cannot pass just because the thread had not started yet.
        while (!control.IsHalted())
            std::this_thread::yield();
        EXPECT_FALSE(passed);
        if (endByStop) {
            g.IsStop = true;
            control.ReleaseForStop();
        } else {
            control.Continue();
        }
        worker.join();
        EXPECT_TRUE(passed);
        EXPECT_FALSE(control.IsHalted());
    }
}

} // namespace
