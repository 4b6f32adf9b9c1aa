// The tray program as a real process on a virtual X screen (Xvfb): a desktop without a tray, where
// closing the window must leave it reachable; a tray host that starts later and takes the panel; and the
// start balloon, which belongs beside the icon once the tray holds it.
#include "PanelFixture.h"
#include "VirtualScreen.h"

#include <QProcess>

#include <csignal>
#include <optional>

namespace {

std::string describe(const QRect& r)
{
    return QStringLiteral("%1x%2+%3+%4").arg(r.width()).arg(r.height()).arg(r.x()).arg(r.y()).toStdString();
}

class TrayDesktopTest : public PanelTest
{
protected:
    void SetUp() override
    {
        PanelTest::SetUp();
        configure(false);
        ASSERT_TRUE(screen.IsUp()) << "Xvfb is one of the project's packages";
    }
    void TearDown() override
    {
        if (panel.state() != QProcess::NotRunning) {
            ::kill(static_cast<pid_t>(panel.processId()), SIGTERM);
            panel.waitForFinished(10000);
        }
        PanelTest::TearDown();
    }
    bool startPanel()
    {
        panel.setProcessEnvironment(screen.Environment());
        panel.start(QStringLiteral(ZUVO_PANEL_EXE), {});
        return panel.waitForStarted();
    }
    // The panel's visible windows by their kind: the main window by its caption, the tray icon by its
    // size, anything else (the balloon, a dialog) by its caption.
    std::optional<TVirtualScreen::TWindow> window(const QString& caption) const
    {
        for (const TVirtualScreen::TWindow& w : screen.VisibleWindows(panel.processId()))
            if (w.name == caption && !isIcon(w))
                return w;
        return std::nullopt;
    }
    static bool isIcon(const TVirtualScreen::TWindow& w)
    {
        return w.geometry.width() <= 48 && w.geometry.height() <= 48;
    }
    // Watches the panel's small windows until the tray holds the icon and a balloon has shown, then
    // checks every balloon seen on the way: each lay beside the icon in the tray (its span covers the
    // icon's middle), none elsewhere on the screen. The icon's place in the tray, if it got there.
    std::optional<QRect> expectBalloonBesideIconInTray()
    {
        std::optional<QRect> iconAt;
        QList<QRect> balloons;
        Eventually([&] {
            for (const TVirtualScreen::TWindow& w : screen.VisibleWindows(panel.processId(), false)) {
                if (isIcon(w)) {
                    // The tray host sits at the screen's top right edge.
                    if (w.geometry.left() > 512)
                        iconAt = w.geometry;
                } else if (w.geometry.width() < 400 && w.geometry.height() < 200 &&
                           (balloons.isEmpty() || balloons.last() != w.geometry)) {
                    balloons.append(w.geometry);
                }
            }
            return iconAt && !balloons.isEmpty();
        });
        EXPECT_TRUE(iconAt) << "the tray did not take the icon" << dump();
        EXPECT_FALSE(balloons.isEmpty()) << "no balloon";
        if (!iconAt)
            return iconAt;
        for (const QRect& balloon : std::as_const(balloons)) {
            const std::string where = describe(balloon) + " beside the icon " + describe(*iconAt);
            EXPECT_LE(balloon.left(), iconAt->center().x()) << where;
            EXPECT_GE(balloon.right(), iconAt->center().x()) << where;
            EXPECT_LE(balloon.top(), iconAt->bottom() + 40) << where;
        }
        return iconAt;
    }

    std::string dump() const
    {
        std::string text;
        for (const auto& w : screen.VisibleWindows(panel.processId()))
            text += " [" + w.name.toStdString() + " " + describe(w.geometry) + "]";
        return text;
    }

    TVirtualScreen screen;
    QProcess panel;
};

TEST_F(TrayDesktopTest, WithoutATrayClosingLeavesTheWindowReachableAndALaterTrayTakesThePanel)
{
    const QString caption = QStringLiteral("zuzuv3.5");
    ASSERT_TRUE(startPanel());
    std::optional<TVirtualScreen::TWindow> main;
    ASSERT_TRUE(Eventually([&] { return (main = window(caption)).has_value(); }))
        << "no window without a tray";

    // The title bar's close button, then the keyboard: the window still takes it ("设置参数" has the
    // focus and opens the settings).
    ASSERT_TRUE(screen.RequestClose(main->id));
    screen.Key(main->id, QStringLiteral("space"));
    std::optional<TVirtualScreen::TWindow> settings;
    ASSERT_TRUE(Eventually([&] { return (settings = window(QStringLiteral("设置"))).has_value(); }, 30000))
        << "the closed window is out of reach";
    EXPECT_TRUE(window(caption).has_value());
    screen.Key(settings->id, QStringLiteral("Escape"));
    ASSERT_TRUE(Eventually([&] { return !window(QStringLiteral("设置")).has_value(); }));
    EXPECT_EQ(panel.state(), QProcess::Running);

    // A tray host starts: the icon goes into it and the minimised window with it; the balloon follows
    // beside the icon.
    ASSERT_TRUE(screen.StartTray());
    const std::optional<QRect> iconAt = expectBalloonBesideIconInTray();
    ASSERT_TRUE(iconAt);
    EXPECT_TRUE(Eventually([&] { return !window(caption).has_value(); }))
        << "the window stayed out of the tray";

    // From the tray, the window comes back.
    screen.DoubleClick(*iconAt);
    EXPECT_TRUE(Eventually([&] { return window(caption).has_value(); }));
}

TEST_F(TrayDesktopTest, TheStartBalloonAppearsBesideTheIconInTheTray)
{
    ASSERT_TRUE(screen.StartTray());
    ASSERT_TRUE(startPanel());
    ASSERT_TRUE(expectBalloonBesideIconInTray());
    // In the tray the program starts without its window.
    EXPECT_FALSE(window(QStringLiteral("zuzuv3.5")).has_value());
}

} // namespace
