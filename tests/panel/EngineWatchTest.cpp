// What the tray makes of the engine's state file: the icon's state, the hint with the waiting rows, and
// the notices that matter, each cause at most once a minute.
#include "EngineWatch.h"

#include "ServiceState.h"

#include <QJsonArray>
#include <gtest/gtest.h>

#include <unistd.h>

namespace {

TEST(EngineWatchTest, TheIconFollowsTheServicesState)
{
    const struct
    {
        QString status;
        const char* key;
    } cases[] = {
        {ServiceStateText(TServiceState::Running), "running"},
        {ServiceStateText(TServiceState::StartPending), "running"},
        {ServiceStateText(TServiceState::ContinuePending), "running"},
        {ServiceStateText(TServiceState::Paused), "paused"},
        {ServiceStateText(TServiceState::PausePending), "paused"},
        {ServiceStateText(TServiceState::Stopped), "stopped"},
        {ServiceStateText(TServiceState::StopPending), "stopped"},
        {ServiceQueryErrorText(), "error"},
        {ServiceUnknownText(), "error"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TrayIconKey(TrayStateOf(c.status)), QString::fromUtf8(c.key)) << c.status.toStdString();
}

// The engine's word at a moment: its state, whether the gateway answers, its waiting SMS.
TEngineState engineSays(const QString& word, const QDateTime& at, double reachable = 1, double waiting = 0,
                        const QString& stoppedBy = {})
{
    TEngineState s;
    s.pid = ::getpid();
    s.written = at;
    s.periodSeconds = 5;
    s.state = word;
    s.stoppedBy = stoppedBy;
    const auto sample = [](const QJsonObject& labels, double value) {
        return QJsonObject{{QStringLiteral("labels"), labels}, {QStringLiteral("value"), value}};
    };
    s.metrics.insert(QStringLiteral("zuvo_rows_waiting"),
                     QJsonArray{sample({{QStringLiteral("kind"), QStringLiteral("sms")}}, waiting),
                                sample({{QStringLiteral("kind"), QStringLiteral("mms")}}, 0)});
    s.metrics.insert(QStringLiteral("zuvo_gateway_reachable"), QJsonArray{sample({}, reachable)});
    return s;
}

TEST(EngineWatchTest, NoticesThatMatterEachCauseAtMostOnceAMinute)
{
    const QString running = ServiceStateText(TServiceState::Running);
    const QString stopped = ServiceStateText(TServiceState::Stopped);
    const QDateTime t0 = QDateTime::currentDateTimeUtc();
    const auto at = [&](int s) { return t0.addSecs(s); };
    const auto says = [&](int s, double reachable = 1) {
        return engineSays(QStringLiteral("running"), at(s), reachable);
    };
    const QString lost = QStringLiteral("网关无法连接,短信暂存待发");
    const QString back = QStringLiteral("网关恢复连接");
    const QString ended = QStringLiteral("短信引擎意外停止");
    struct Step
    {
        int second; // since t0
        QString status;
        std::optional<TEngineState> state;
        QStringList notices;
    };
    const Step steps[] = {
        {0, running, says(0), {}},
        {5, running, says(5, 0), {lost}},
        {10, running, says(10, 0), {}}, // still out of reach: told once
        {15, running, says(15), {back}},
        {20, running, says(20, 0), {}}, // within the minute of the last such notice
        {25, running, says(25), {}},
        {70, running, says(70, 0), {lost}},
        {80, running, says(80), {back}},
        // A stop asked for is no news; the engine's own end is.
        {85, stopped, engineSays(QStringLiteral("stopped"), at(85), 1, 0, QStringLiteral("request")), {}},
        {90, running, says(90), {}},
        {95, stopped, engineSays(QStringLiteral("stopped"), at(95), 1, 0, QStringLiteral("worker")), {ended}},
        {100, running, says(100), {}},
        // A file the engine stopped writing: it was killed. Within the minute of the last such notice.
        {140, stopped, says(100), {}},
        {160, running, says(160), {}},
        {200, stopped, std::nullopt, {ended}},
    };
    TEngineWatch watch;
    for (const Step& s : steps) {
        SCOPED_TRACE(s.second);
        QStringList texts;
        for (const TEngineWatch::Notice& n : watch.Observe(s.status, s.state, at(s.second)))
            texts.append(n.text);
        EXPECT_EQ(texts, s.notices);
    }
    // The stall check's restarts, by the same rule.
    EXPECT_TRUE(watch.StallRestarted(at(300)));
    EXPECT_FALSE(watch.StallRestarted(at(359)));
    EXPECT_TRUE(watch.StallRestarted(at(360)));
}

TEST(EngineWatchTest, TheHintSaysTheStateAndTheWaitingRowsOfARunningEngine)
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    TEngineWatch watch;
    const QString running = ServiceStateText(TServiceState::Running);
    watch.Observe(running, engineSays(QStringLiteral("running"), now, 1, 12), now);
    EXPECT_EQ(watch.ToolTip(QStringLiteral("Zuvo")),
              QStringLiteral("Zuvo: ") + running + QStringLiteral("\n等待发送: 短信 12 条, 彩信 0 条"));
    const QString stopped = ServiceStateText(TServiceState::Stopped);
    watch.Observe(stopped, std::nullopt, now);
    EXPECT_EQ(watch.ToolTip(QStringLiteral("Zuvo")), QStringLiteral("Zuvo: ") + stopped);
}

} // namespace
