#pragma once
// What the tray shows of the engine: its state as an icon, a hint with the state and the waiting rows,
// and the notices that matter (the stall check restarted the engine, the engine ended on its own, the
// gateway went out of reach or came back), read from the engine's state file, never from its log. A
// notice of one cause comes at most once a minute.

#include "EngineStateFile.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>

#include <optional>

// The tray icon's states.
enum class TTrayState
{
    Running,
    Paused,
    Stopped,
    NotInstalled, // the service is not installed or its manager cannot be asked
};

// The state of a status text of the service manager (ServiceStateText): a start or a continuation under
// way shows as running, a pause under way as paused, a stop under way as stopped.
TTrayState TrayStateOf(const QString& status);
// The name of a state's icon: "running", "paused", "stopped", "error".
QString TrayIconKey(TTrayState state);

class TEngineWatch
{
public:
    enum class Cause
    {
        StallRestart,
        EngineEnded,
        GatewayLost,
        GatewayBack,
    };
    struct Notice
    {
        Cause cause;
        QString text;
    };

    // One look at the service `status` and the state file `state` (read at `now`): the hint to show and
    // the notices due.
    QList<Notice> Observe(const QString& status, const std::optional<TEngineState>& state,
                          const QDateTime& now);
    // The stall check began a restart of the engine at `now`: its notice, unless one came within a minute.
    std::optional<Notice> StallRestarted(const QDateTime& now);

    TTrayState State() const { return m_state; }
    // "Zuvo: 运行中\n等待发送: 短信 12 条, 彩信 0 条" (without the counts while the engine does not run).
    QString ToolTip(const QString& title) const;

private:
    std::optional<Notice> notice(Cause cause, const QString& text, const QDateTime& now);

    TTrayState m_state = TTrayState::Stopped;
    QString m_status;
    std::optional<double> m_waitingSms;
    std::optional<double> m_waitingMms;
    // What the last fresh state file said: the engine ran, and whether the gateway answered.
    bool m_engineRan = false;
    std::optional<bool> m_reachable;
    QHash<int, QDateTime> m_lastNotice; // by cause
};
