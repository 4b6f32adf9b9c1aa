/*
 * Reads a wait factor once from the environment and scales sleeps by it.
 */
#include "TimeScale.h"

#include <QByteArray>

#include <chrono>
#include <cmath>
#include <thread>

double TimeScale()
{
    // Initialised once per process.
    static const double scale = [] {
        bool ok = false;
        const double v = qgetenv("ZUVO_TIME_SCALE").toDouble(&ok);
        return ok && v > 0 && std::isfinite(v) ? v : 1.0;
    }();
    return scale;
}

void ScaledSleepMs(int ms)
{
    if (ms <= 0)
        return;
    // With 500 ms at a scale of 0.01: 500 × 1000 × 0.01 = 5000 µs.
    const auto us = static_cast<long long>(std::llround(ms * 1000.0 * TimeScale()));
    std::this_thread::sleep_for(std::chrono::microseconds(us));
}
