/*
 * Prepares each panel test's program folder and provides the helpers that act on it. SetUp creates
 * the Log, home and runtime folders and points the program's, the service backend's and the
 * desktop's environment variables into the temporary folder, so every later helper and the code
 * under test see only that folder. The service helpers build a fresh supervisor manager for
 * appPath() on each call, so after SetUp they can run in any order. TearDown kills the engine
 * whose pid that manager reports, then resets Global before the base TearDown runs.
 */
#include "PanelFixture.h"

#include "DailyLog.h"
#include "ServiceControl.h"
#include "ServiceStateFile.h"
#include "SupervisorServiceManager.h"

#include <QDir>
#include <QFile>
#include <QProcess>

#include <csignal>

namespace {

TServiceSetup setupOf(const QString& appPath)
{
    return TServiceSetup::FromEnvironment(appPath);
}

} // namespace

void PanelTest::SetUp()
{
    TempFolderTest::SetUp();
    QDir().mkpath(appPath() + QStringLiteral("Log"));
    QDir().mkpath(appPath() + QStringLiteral("home"));
    QDir().mkpath(appPath() + QStringLiteral("xdg-runtime"));
    // The runtime folder is made owner-only, the mode the XDG base directory rules require of
    // XDG_RUNTIME_DIR.
    QFile::setPermissions(appPath() + QStringLiteral("xdg-runtime"),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    qputenv("ZUVO_HOME", appPath().toUtf8());
    qputenv("ZUVO_UNIT_DIR", unitDir().toUtf8());
    qputenv("ZUVO_SERVICE_MANAGER", "supervisor");
    qputenv("ZUVO_TIME_SCALE", "0.002");
    // The desktop's folders: nothing of the tests reaches the real user's desktop.
    qputenv("HOME", (appPath() + QStringLiteral("home")).toUtf8());
    qputenv("XDG_CONFIG_HOME", (appPath() + QStringLiteral("home/.config")).toUtf8());
    qputenv("XDG_RUNTIME_DIR", (appPath() + QStringLiteral("xdg-runtime")).toUtf8());
    // With these two unset, nothing inherited from the user's session can name a folder outside
    // the temporary one.
    qunsetenv("XDG_DESKTOP_DIR");
    qunsetenv("XDG_DOCUMENTS_DIR");
}

void PanelTest::TearDown()
{
    // Only the engine this test started, by the pid it recorded.
    if (const qint64 pid = enginePid())
        ::kill(static_cast<pid_t>(pid), SIGKILL);
    Global = nullptr;
    TempFolderTest::TearDown();
}

TGlobal& PanelTest::configure(bool account, bool store)
{
    QStringList lines{QStringLiteral("[Setting]"), QStringLiteral("method=webservice"),
                      QStringLiteral("DBTYPE=SQLITE")};
    if (store)
        lines.append(QStringLiteral("ConnStr=Provider=SQLite;Data Source=store.db"));
    writeSettings(lines);
    TGlobal& settings = loadGlobal(TGlobal::Role::Panel);
    // EXPECT rather than ASSERT, because the function must still return the settings reference
    // when saving fails.
    if (account) {
        EXPECT_TRUE(settings.SaveAccount(QStringLiteral("corp01"), QStringLiteral("pw1234")));
    }
    return settings;
}

void PanelTest::createStore() const
{
    // ZUVO_SQL_DIR is a string literal joined to the script's relative path at compile time.
    QFile script(QStringLiteral(ZUVO_SQL_DIR "/single/SQLITE.sql"));
    ASSERT_TRUE(script.open(QIODevice::ReadOnly));
    storeSql(QString::fromUtf8(script.readAll()));
}

void PanelTest::storeSql(const QString& sql) const
{
    QProcess sqlite;
    sqlite.start(QStringLiteral("sqlite3"), {appPath() + QStringLiteral("store.db")});
    ASSERT_TRUE(sqlite.waitForStarted());
    sqlite.write(sql.toUtf8());
    // Closing stdin gives sqlite3 the end of its input; without it, waitForFinished would wait for
    // statements that never come.
    sqlite.closeWriteChannel();
    ASSERT_TRUE(sqlite.waitForFinished());
    ASSERT_EQ(sqlite.exitCode(), 0) << sqlite.readAllStandardError().constData();
}

void PanelTest::placeEngine() const
{
    // A symbolic link lets the folder run the test engine binary without copying it.
    ASSERT_TRUE(QFile::link(QStringLiteral(ZUVO_TEST_ENGINE), appPath() + QStringLiteral("ZuvoEngineSVC")));
}

void PanelTest::installService() const
{
    QString error;
    ASSERT_TRUE(TSupervisorServiceManager(setupOf(appPath())).Install(&error)) << error.toStdString();
}

void PanelTest::startService() const
{
    TSupervisorServiceManager manager(setupOf(appPath()));
    QString error;
    ASSERT_TRUE(manager.Start(&error)) << error.toStdString();
    // Start can return before the service is running, so the status is polled until it reads as
    // running.
    ASSERT_TRUE(Eventually([&] { return status() == QStringLiteral("运行中"); }));
}

QString PanelTest::status() const
{
    return WinServiceStatus(*CreateServiceManager(setupOf(appPath())));
}

qint64 PanelTest::enginePid() const
{
    return TSupervisorServiceManager(setupOf(appPath())).RunningPid();
}

QStringList PanelTest::logTexts() const
{
    QFile file(LogFilePath(appPath(), QDate::currentDate()));
    QStringList texts;
    if (!file.open(QIODevice::ReadOnly))
        return texts;
    // Each CRLF line loses its first space-separated field, so "9:5:3 short text" becomes "short
    // text".
    for (QString line : QString::fromUtf8(file.readAll()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts))
        texts.append(line.section(QLatin1Char(' '), 1));
    return texts;
}

QString PanelTest::sqliteTime(const QDateTime& when)
{
    return when.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}
