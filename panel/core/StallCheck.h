#pragma once
// The five-minute stall check: decides, from the service's status and the oldest waiting SMS, whether
// the engine must be started or restarted, and writes the check's log lines.

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>

class TGlobal;

class TStallCheck
{
public:
    enum class Outcome
    {
        NotInstalled, // the service cannot be queried: nothing done, nothing logged
        Start,        // the service does not run: start it
        Restart,      // a waiting SMS is older than five minutes: stop, pause, start
        Nothing,      // running and nothing stalled
        Failed,       // the store query failed ("自动检查:" + message logged)
    };

    // How long the oldest waiting SMS may wait before the engine counts as stalled.
    static constexpr int StallSeconds = 300;

    // `now` gives the current local time (the clock of the tests).
    explicit TStallCheck(const TGlobal& settings, std::function<QDateTime()> now = {});

    // One check against the service status text `status`; opens and closes its own store connection.
    Outcome Run(const QString& status);
    // The log lines this check wrote, in order.
    QStringList Lines() const { return m_lines; }

private:
    Outcome checkStore();
    void log(const QString& text);

    const TGlobal& m_settings;
    std::function<QDateTime()> m_now;
    QStringList m_lines;
};
