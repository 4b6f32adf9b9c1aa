/*
 * Turns the service's status text and the engine's state file into the tray's state, hint and
 * notices. Between calls, Observe keeps whether the engine last ran and whether the gateway
 * answered, so its notices come from changes between two looks. Each notice passes through a
 * per-cause throttle that StallRestarted shares.
 */
#include "EngineWatch.h"

#include "ServiceState.h"

#include <QJsonObject>

TTrayState TrayStateOf(const QString& status)
{
    switch (static_cast<TServiceState>(ServiceStateFromText(status))) {
    case TServiceState::Running:
    case TServiceState::StartPending:
    case TServiceState::ContinuePending:
        return TTrayState::Running;
    case TServiceState::Paused:
    case TServiceState::PausePending:
        return TTrayState::Paused;
    case TServiceState::Stopped:
    case TServiceState::StopPending:
        return TTrayState::Stopped;
    }
    // Any state value the switch does not name lands here.
    return TTrayState::NotInstalled;
}

QString TrayIconKey(TTrayState state)
{
    switch (state) {
    case TTrayState::Running:
        return QStringLiteral("running");
    case TTrayState::Paused:
        return QStringLiteral("paused");
    case TTrayState::Stopped:
        return QStringLiteral("stopped");
    case TTrayState::NotInstalled:
        break;
    }
    return QStringLiteral("error");
}

QList<TEngineWatch::Notice>
TEngineWatch::Observe(const QString& status, const std::optional<TEngineState>& state, const QDateTime& now)
{
    m_status = status;
    m_state = TrayStateOf(status);
    QList<Notice> notices;
    const auto add = [&](Cause cause, const QString& text) {
        if (auto n = notice(cause, text, now))
            notices.append(*n);
    };
    const bool fresh = state && state->Fresh(now);
    const bool runs = fresh && state->state != QLatin1String("stopped");
    // An engine seen running that stopped without a request, or whose file went stale (it was killed).
    const bool endedOnItsOwn =
        fresh ? state->state == QLatin1String("stopped") && state->stoppedBy != QLatin1String("request")
              : true;
    // Without a fresh file the engine counts as ended on its own; with one, only when it says
    // stopped for a reason other than a request. The notice also needs the previous look to have
    // seen the engine run.
    if (m_engineRan && !runs && endedOnItsOwn)
        add(Cause::EngineEnded, QStringLiteral("短信引擎意外停止"));
    m_engineRan = runs;
    m_waitingSms.reset();
    m_waitingMms.reset();
    if (!runs) {
        // Forgetting the gateway's last answer makes the first unreachable reading, once the
        // engine runs again, give a notice.
        m_reachable.reset();
        return notices;
    }
    const QString waiting = QStringLiteral("zuvo_rows_waiting");
    m_waitingSms = state->Value(waiting, {{QStringLiteral("kind"), QStringLiteral("sms")}});
    m_waitingMms = state->Value(waiting, {{QStringLiteral("kind"), QStringLiteral("mms")}});
    const std::optional<double> gauge = state->Value(QStringLiteral("zuvo_gateway_reachable"));
    if (gauge) {
        const bool reachable = *gauge > 0;
        // With no earlier answer, or an earlier reachable one, a gauge of 0 gives GatewayLost;
        // after an unreachable one, a gauge above 0 gives GatewayBack. A missing gauge keeps the
        // last answer.
        if (!reachable && m_reachable.value_or(true))
            add(Cause::GatewayLost, QStringLiteral("网关无法连接,短信暂存待发"));
        else if (reachable && m_reachable == false)
            add(Cause::GatewayBack, QStringLiteral("网关恢复连接"));
        m_reachable = reachable;
    }
    return notices;
}

std::optional<TEngineWatch::Notice> TEngineWatch::StallRestarted(const QDateTime& now)
{
    return notice(Cause::StallRestart, QStringLiteral("短信等待超过5分钟,自动检查重启服务"), now);
}

std::optional<TEngineWatch::Notice> TEngineWatch::notice(Cause cause, const QString& text,
                                                         const QDateTime& now)
{
    const QDateTime last = m_lastNotice.value(static_cast<int>(cause));
    // With the last notice of a cause at 10:00:00, one at 10:00:59 is dropped and one at 10:01:00
    // goes out; a dropped notice does not move the time.
    if (last.isValid() && last.secsTo(now) < 60)
        return std::nullopt;
    m_lastNotice.insert(static_cast<int>(cause), now);
    return Notice{cause, text};
}

QString TEngineWatch::ToolTip(const QString& title) const
{
    QString tip = title + QStringLiteral(": ") + m_status;
    // Counts show when at least one is present; a missing one shows as 0.
    if (m_waitingSms || m_waitingMms)
        tip += QStringLiteral("\n等待发送: 短信 %1 条, 彩信 %2 条")
                   .arg(static_cast<qint64>(m_waitingSms.value_or(0)))
                   .arg(static_cast<qint64>(m_waitingMms.value_or(0)));
    return tip;
}
