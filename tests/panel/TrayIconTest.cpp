// The tray icon of the main window follows the engine (the service host with test workers, a real
// process under the supervisor backend): an icon of its own for each state, the state and the waiting
// rows in its hint.
#include "PanelFixture.h"
#include "PanelLook.h"
#include "ServiceManager.h"
#include "ServiceState.h"
#include "TFrmMain.h"
#include "TrayIcons.h"

#include <QImage>
#include <QSignalSpy>
#include <gtest/gtest.h>

namespace {

using TrayIconTest = PanelTest;

TEST_F(TrayIconTest, EachStateHasItsIconAndTheHintSaysIt)
{
    TGlobal& settings = configure();
    createStore();
    placeEngine();
    TFrmMain window(settings, &prompt);
    struct Look
    {
        QString key;
        QImage small; // 16 and 22 pixels, as trays draw it
        QImage large;
    };
    QList<Look> seen;
    const auto look = [&](const char* key, TTrayState state) {
        SCOPED_TRACE(key);
        window.WatchEngine();
        const QSystemTrayIcon& tray = window.Tray();
        EXPECT_EQ(tray.property("iconKey").toString(), QString::fromUtf8(key));
        const QImage small = tray.icon().pixmap(16).toImage();
        EXPECT_EQ(small, TrayIcon(state).pixmap(16).toImage());
        EXPECT_TRUE(tray.toolTip().startsWith(PanelTitle() + QStringLiteral(": ") + status()))
            << tray.toolTip().toStdString();
        seen.append({QString::fromUtf8(key), small, tray.icon().pixmap(22).toImage()});
    };

    look("error", TTrayState::NotInstalled);
    installService();
    look("stopped", TTrayState::Stopped);
    startService();
    ASSERT_TRUE(Eventually([&] { return TEngineStateFile(appPath()).Read().has_value(); }));
    look("running", TTrayState::Running);
    EXPECT_TRUE(window.Tray().toolTip().contains(QStringLiteral("等待发送: 短信 0 条, 彩信 0 条")))
        << window.Tray().toolTip().toStdString();
    QString error;
    ASSERT_TRUE(window.Panel().Engine().Manager()->Pause(&error)) << error.toStdString();
    ASSERT_TRUE(Eventually([&] { return status() == ServiceStateText(TServiceState::Paused); }));
    look("paused", TTrayState::Paused);

    // Four icons that differ from one another at both sizes.
    ASSERT_EQ(seen.size(), 4);
    for (qsizetype i = 0; i < seen.size(); ++i) {
        for (qsizetype j = i + 1; j < seen.size(); ++j) {
            EXPECT_NE(seen[i].small, seen[j].small) << seen[i].key.toStdString() << seen[j].key.toStdString();
            EXPECT_NE(seen[i].large, seen[j].large) << seen[i].key.toStdString() << seen[j].key.toStdString();
        }
    }
}

TEST_F(TrayIconTest, TheStallChecksRestartIsToldAndItsStopIsNoNews)
{
    TGlobal& settings = configure();
    createStore();
    placeEngine();
    installService();
    startService();
    const QDateTime now = QDateTime::currentDateTime();
    storeSql(QStringLiteral("insert into SendSms(Phone,sContent,CreateDate) values('13800000000','x','%1');")
                 .arg(sqliteTime(now.addSecs(-600))));
    TFrmMain window(settings, &prompt);
    window.Panel().SetRestartPause(300);
    window.Panel().Engine().SetStopGrace(5000);
    QSignalSpy notices(&window, &TFrmMain::notified);
    QSignalSpy done(&window.Panel(), &TMainPanel::stallCheckDone);
    ASSERT_TRUE(Eventually([&] { return TEngineStateFile(appPath()).Read().has_value(); }));
    window.WatchEngine(); // the engine seen running

    ASSERT_EQ(window.Panel().RunStallCheck(), TStallCheck::Outcome::Restart);
    ASSERT_EQ(notices.count(), 1);
    EXPECT_EQ(notices.first().first().toString(), QStringLiteral("短信等待超过5分钟,自动检查重启服务"));
    // Its stop was asked for: the engine's end is no news, whenever the tray looks.
    ASSERT_TRUE(Eventually([&] {
        window.WatchEngine();
        return done.count() == 1;
    }));
    ASSERT_TRUE(Eventually([&] {
        window.WatchEngine();
        return window.Tray().property("iconKey").toString() == QLatin1String("running");
    }));
    EXPECT_EQ(notices.count(), 1);
}

} // namespace
