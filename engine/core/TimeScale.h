#pragma once
// The engine's clock for waits: every pause of the engine goes through here, so that tests can shorten
// them all in proportion.

// The factor read once from the environment variable ZUVO_TIME_SCALE (for example 0.01 makes a 120-second
// wait last 1.2 seconds). Unset, unreadable, zero or negative: 1, production timing.
double TimeScale();
// Sleeps `ms` milliseconds times the time scale.
void ScaledSleepMs(int ms);
