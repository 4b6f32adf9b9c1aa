#pragma once
// Waiting for something another process or a timer brings about.

#include <functional>

// Polls `condition`, running the thread's pending events in between, until it holds; false when it
// still does not after `limitMs`.
bool Eventually(const std::function<bool()>& condition, int limitMs = 60000);
