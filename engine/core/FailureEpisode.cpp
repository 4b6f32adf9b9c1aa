/*
 * Sorts each failure of an episode into Begin, Count or None; End resets the episode.
 */
#include "FailureEpisode.h"

TFailureEpisode::Report TFailureEpisode::Failed()
{
    if (++m_failures == 1) {
        m_sinceLine = 0;
        m_lastLine.start();
        return Report::Begin;
    }
    ++m_sinceLine;
    if (m_lastLine.elapsed() < m_reportEvery)
        return Report::None;
    // Failures at 0, 3 and 12 s with a 10 s interval: the third gives Count, with Counted() 2.
    m_counted = m_sinceLine;
    m_sinceLine = 0;
    m_lastLine.start();
    return Report::Count;
}

int TFailureEpisode::End()
{
    const int failures = m_failures;
    m_failures = 0;
    m_sinceLine = 0;
    return failures;
}
