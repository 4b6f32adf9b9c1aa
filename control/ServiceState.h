#pragma once
// The states of the engine's service and the status texts that the panel and the command line show.

#include <QString>

// The numbering of the historic service control manager, which the panel's texts follow.
enum class TServiceState
{
    Stopped = 1,
    StartPending = 2,
    StopPending = 3,
    Running = 4,
    ContinuePending = 5,
    PausePending = 6,
    Paused = 7,
};

// The service is not installed or its manager cannot be reached.
QString ServiceQueryErrorText();
// The state could not be read or is none of the seven.
QString ServiceUnknownText();
// The text of a state number; ServiceUnknownText() for any other number.
QString ServiceStateText(int state);
inline QString ServiceStateText(TServiceState state)
{
    return ServiceStateText(static_cast<int>(state));
}
// The state of a text of ServiceStateText(); 0 for any other text.
int ServiceStateFromText(const QString& text);
