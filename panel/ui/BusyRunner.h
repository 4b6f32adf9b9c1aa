#pragma once
// Long database work off the window's thread: a busy cursor, the windows painted meanwhile, user input
// held back until the work is done.

#include <functional>

// Runs `work` on a worker thread and returns when it has finished.
void RunBusy(const std::function<void()>& work);
