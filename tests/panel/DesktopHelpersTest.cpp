// Desktop places and shortcuts: paths, desktop entries on the desktop and in the autostart folder.
#include "DesktopHelpers.h"

#include "PanelFixture.h"

#include <QDir>
#include <QFile>

namespace {

// The path is trimmed, then exactly one slash is added or removed: "/opt/a//" loses only its last
// slash. A blank path stays empty even when a slash is asked for.
TEST(DesktopHelpers, TrailingSlash)
{
    struct Case
    {
        const char* path;
        bool add;
        const char* expected;
    };
    const Case cases[] = {
        {"  /opt/a  ", true, "/opt/a/"},
        {"/opt/a/", true, "/opt/a/"},
        {"/opt/a/", false, "/opt/a"},
        {"/opt/a", false, "/opt/a"},
        {"", true, ""},
        {"   ", true, ""},
        {"/opt/a//", false, "/opt/a/"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SetTrailingBackslash(QString::fromUtf8(c.path), c.add), QString::fromUtf8(c.expected))
            << c.path << " add=" << c.add;
}

// Desktop-entry Exec quoting: an argument with a space is wrapped in double quotes; quotes and '$'
// are backslash-escaped inside quotes; '%' is doubled without quoting; an empty argument becomes
// "".
TEST(DesktopHelpers, ExecArgumentsAreQuotedForDesktopEntries)
{
    const QPair<const char*, const char*> cases[] = {
        {"/opt/zuvo/ZuvoEngine", "/opt/zuvo/ZuvoEngine"},
        {"/home/a b/ZuvoEngine", "\"/home/a b/ZuvoEngine\""},
        {"say \"hi\"", "\"say \\\"hi\\\"\""},
        {"$HOME", "\"\\$HOME\""},
        {"100%", "100%%"},
        {"", "\"\""},
    };
    for (const auto& [argument, expected] : cases)
        EXPECT_EQ(QuoteExecArgument(QString::fromUtf8(argument)), QString::fromUtf8(expected)) << argument;
}

class ShortcutTest : public PanelTest
{
};

TEST_F(ShortcutTest, WritesDesktopAndAutostartEntriesAndRewritesThem)
{
    const QString target = appPath() + QStringLiteral("my programs/ZuvoEngine");
    const QString desktop = GetSpecialFolder(CSIDL_DESKTOP);
    const QString autostart = GetSpecialFolder(CSIDL_STARTUP);
    // The desktop and autostart folders resolve under appPath()/home, so shortcuts land inside the
    // test's own folder.
    EXPECT_EQ(desktop, appPath() + QStringLiteral("home/Desktop/"));
    EXPECT_EQ(autostart, appPath() + QStringLiteral("home/.config/autostart/"));

    // A stale entry already on the desktop must be overwritten, not kept.
    writeFile(QStringLiteral("home/Desktop/zuzuv3.5.desktop"), "stale");
    CreateShortcut(target, {}, QStringLiteral("zuzuv3.5"), true);
    for (const QString& folder : {desktop, autostart}) {
        QFile file(folder + QStringLiteral("zuzuv3.5.desktop"));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << folder.toStdString();
        const QString text = QString::fromUtf8(file.readAll());
        EXPECT_TRUE(text.startsWith(QStringLiteral("[Desktop Entry]\n"))) << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("\nName=zuzuv3.5\n")));
        // The target path contains a space, so Exec carries it quoted.
        EXPECT_TRUE(text.contains(QStringLiteral("\nExec=\"") + target + QStringLiteral("\"\n")))
            << text.toStdString();
        // Path is the target's folder with a trailing slash.
        EXPECT_TRUE(text.contains(QStringLiteral("\nPath=") + appPath() + QStringLiteral("my programs/\n")));
        EXPECT_TRUE(file.permissions() & QFileDevice::ExeOwner);
    }

    // Without the autostart flag only the desktop gets one.
    QFile::remove(autostart + QStringLiteral("zuzuv3.5.desktop"));
    CreateShortcut(target, {}, QStringLiteral("zuzuv3.5"), false);
    EXPECT_FALSE(QFile::exists(autostart + QStringLiteral("zuzuv3.5.desktop")));
}

TEST_F(ShortcutTest, FailureIsReported)
{
    // A file where the desktop folder should be: nothing can be written into it.
    writeFile(QStringLiteral("home/Desktop"), "not a folder");
    EXPECT_THROW(
        CreateShortcut(appPath() + QStringLiteral("ZuvoEngine"), {}, QStringLiteral("zuzuv3.5"), false),
        std::runtime_error);
}

} // namespace
