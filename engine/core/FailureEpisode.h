#pragma once
// A failure that repeats for as long as its cause lasts (the gateway out of reach, every batch answered
// with a fault). The log tells its beginning in full, then at most one count per report interval while it
// lasts, and its end; never a line per try.

#include <QElapsedTimer>

class TFailureEpisode
{
public:
    // `reportEveryMs`: the least time between two lines of one episode.
    explicit TFailureEpisode(qint64 reportEveryMs) : m_reportEvery(reportEveryMs) {}

    enum class Report
    {
        Begin, // the first failure of an episode: the caller logs it in full
        Count, // the interval since the episode's last line has passed: the caller logs Counted()
        None,  // counted, nothing to log
    };
    // One more failure.
    Report Failed();
    // After a Count: the failures since the episode's line before, this one included.
    int Counted() const { return m_counted; }
    // The episode ends (the cause went away); returns its failures, 0 when none was going.
    int End();
    bool Going() const { return m_failures > 0; }

private:
    qint64 m_reportEvery;
    int m_failures = 0;
    int m_sinceLine = 0;
    int m_counted = 0;
    QElapsedTimer m_lastLine;
};
