// The systemd backend without systemd: the commands it runs, how it reads their answers, the unit it
// writes, and when it is chosen. (systemctl is replaced by a recorder: no systemd runs here.)
#include "SystemdServiceManager.h"
#include "ServiceState.h"
#include "SupervisorServiceManager.h"
#include "UnitFile.h"

#include "QtPrinters.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

class SystemdServiceManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // The program folder has a space in its name and ends with a slash, which tests the
        // quoting in the written unit.
        setup.appPath = dir.path() + QStringLiteral("/opt zuvo/");
        QDir().mkpath(setup.appPath);
        // Units are written inside the temporary folder, so the test never touches the system's
        // unit directory.
        setup.unitDir = dir.path() + QStringLiteral("/units");
    }

    TSystemdServiceManager manager()
    {
        // A command runner replaces systemctl. It records each command as one space-joined line,
        // fills the output with showOutput when the caller asks for it, and returns exitStatus;
        // tests set those two fields before calling the manager.
        return TSystemdServiceManager(setup, [this](const QStringList& command, QByteArray* output) {
            commands << command.join(QLatin1Char(' '));
            if (output)
                *output = showOutput;
            return exitStatus;
        });
    }

    QTemporaryDir dir;
    TServiceSetup setup;
    QStringList commands;
    QByteArray showOutput;
    int exitStatus = 0;
};

TEST_F(SystemdServiceManagerTest, RunsSystemctlForEveryRequest)
{
    TSystemdServiceManager m = manager();
    EXPECT_TRUE(m.Start());
    EXPECT_TRUE(m.Stop());
    // Start and stop pass --no-block, so systemctl does not wait for the job to finish. Pause and
    // continue are SIGUSR1 and SIGUSR2 sent to the main process only.
    EXPECT_TRUE(m.Pause());
    EXPECT_TRUE(m.Continue());
    EXPECT_EQ(commands,
              (QStringList{
                  QStringLiteral("systemctl start --no-block QVService.service"),
                  QStringLiteral("systemctl stop --no-block QVService.service"),
                  QStringLiteral("systemctl kill --kill-whom=main --signal=SIGUSR1 QVService.service"),
                  QStringLiteral("systemctl kill --kill-whom=main --signal=SIGUSR2 QVService.service"),
              }));
    // Any nonzero exit status counts as failure, and the error text names the command that failed.
    exitStatus = 5;
    QString error;
    EXPECT_FALSE(m.Start(&error));
    EXPECT_TRUE(error.contains(QStringLiteral("systemctl start")));
}

TEST_F(SystemdServiceManagerTest, InstallWritesTheUnitThenEnablesIt)
{
    TSystemdServiceManager m = manager();
    // The unit file is written before daemon-reload, and the reload runs before enable, so systemd
    // has read the new unit before it is enabled.
    ASSERT_TRUE(m.Install());
    EXPECT_TRUE(QFile::exists(setup.unitDir + QStringLiteral("/QVService.service")));
    EXPECT_EQ(commands, (QStringList{QStringLiteral("systemctl daemon-reload"),
                                     QStringLiteral("systemctl enable QVService.service")}));
    commands.clear();
    // Uninstall disables and stops the unit in one command, removes the file, then reloads. A
    // second Uninstall fails because no unit is left.
    ASSERT_TRUE(m.Uninstall());
    EXPECT_FALSE(QFile::exists(setup.unitDir + QStringLiteral("/QVService.service")));
    EXPECT_EQ(commands, (QStringList{QStringLiteral("systemctl disable --now QVService.service"),
                                     QStringLiteral("systemctl daemon-reload")}));
    EXPECT_FALSE(m.Uninstall());
}

TEST_F(SystemdServiceManagerTest, ReadsTheStatusFromSystemctlShow)
{
    struct Case
    {
        const char* show;
        QString text;
    };
    // A not-found unit and empty output both give the fetch-error text; inactive and failed both
    // read as stopped. When ActiveState is active, StatusText is shown, and an empty StatusText
    // reads as running. An ActiveState with no mapping, such as reloading, gives the unknown text.
    const Case cases[] = {
        {"LoadState=not-found\nActiveState=inactive\nStatusText=\n", QStringLiteral("获取错误")},
        {"", QStringLiteral("获取错误")},
        {"LoadState=loaded\nActiveState=inactive\n", QStringLiteral("停止")},
        {"LoadState=loaded\nActiveState=failed\n", QStringLiteral("停止")},
        {"LoadState=loaded\nActiveState=activating\n", QStringLiteral("启动中")},
        {"LoadState=loaded\nActiveState=deactivating\n", QStringLiteral("关闭中")},
        {"LoadState=loaded\nActiveState=active\nStatusText=运行中\n", QStringLiteral("运行中")},
        {"LoadState=loaded\nActiveState=active\nStatusText=\n", QStringLiteral("运行中")},
        {"LoadState=loaded\nActiveState=active\nStatusText=暂停\n", QStringLiteral("暂停")},
        {"LoadState=loaded\nActiveState=active\nStatusText=暂停中\n", QStringLiteral("暂停中")},
        {"LoadState=loaded\nActiveState=active\nStatusText=恢复中\n", QStringLiteral("恢复中")},
        {"LoadState=loaded\nActiveState=reloading\n", QStringLiteral("未知")},
    };
    for (const Case& c : cases) {
        showOutput = QByteArray(c.show);
        TSystemdServiceManager m = manager();
        EXPECT_EQ(m.StatusText(), c.text) << c.show;
    }
    // When systemctl itself fails, the status is the fetch-error text and the unit does not count
    // as installed.
    exitStatus = 1;
    EXPECT_EQ(manager().StatusText(), QStringLiteral("获取错误"));
    EXPECT_FALSE(manager().IsInstalled());
}

TEST_F(SystemdServiceManagerTest, TheUnitRunsTheEngineOfTheProgramFolder)
{
    // The second argument becomes the User= line; an empty one leaves that line out, as checked
    // below.
    const QString unit = BuildUnitFile(setup, QStringLiteral("zuvo"));
    const QString folder = setup.appPath;
    // Each expected line must appear as a whole line of the unit, not merely as a substring.
    for (const QString& line : {
             QStringLiteral("Description=短信引擎"),
             QStringLiteral("Type=notify"),
             QStringLiteral("ExecStart=\"") + folder + QStringLiteral("ZuvoEngineSVC\" -run"),
             QStringLiteral("WorkingDirectory=") + QDir(folder).absolutePath(),
             QStringLiteral("Environment=\"ZUVO_HOME=") + folder + QLatin1Char('"'),
             QStringLiteral("User=zuvo"),
             QStringLiteral("Restart=on-failure"),
             // A refused start and a file the engine cannot open: restarting cannot help.
             QStringLiteral("RestartPreventExitStatus=3 4"),
             QStringLiteral("WantedBy=multi-user.target"),
         })
        EXPECT_TRUE(unit.split(QLatin1Char('\n')).contains(line)) << line.toStdString() << "\n"
                                                                  << unit.toStdString();
    // The unit text holds no '@' anywhere.
    EXPECT_FALSE(unit.contains(QLatin1Char('@')));
    EXPECT_FALSE(BuildUnitFile(setup, {}).contains(QStringLiteral("User=")));

    // Specifiers, quotes and "$" in a folder name stay literal.
    setup.appPath = QStringLiteral("/srv/a%b\"c$d/");
    const QString odd = BuildUnitFile(setup, {});
    EXPECT_TRUE(odd.contains(QStringLiteral("ExecStart=\"/srv/a%%b\\\"c$$d/ZuvoEngineSVC\" -run")))
        << odd.toStdString();
    EXPECT_TRUE(odd.contains(QStringLiteral("WorkingDirectory=/srv/a%%b\"c$d\n")));
    setup.appPath = QStringLiteral("/srv/a\nb/");
    // A newline in the folder cannot be written into a unit line, so BuildUnitFile returns an
    // empty text instead of a unit.
    EXPECT_TRUE(BuildUnitFile(setup, {}).isEmpty());
}

TEST_F(SystemdServiceManagerTest, SystemdIsChosenOnlyWhenItRuns)
{
    // The probe path points into the temporary folder. While it is absent the supervisor backend
    // is chosen, and once it exists systemd is. An explicit backend setting wins either way, even
    // when the probe is missing.
    setup.systemdProbe = dir.path() + QStringLiteral("/run/systemd/system");
    EXPECT_EQ(CreateServiceManager(setup)->BackendName(), QStringLiteral("supervisor"));
    QDir().mkpath(setup.systemdProbe);
    EXPECT_EQ(CreateServiceManager(setup)->BackendName(), QStringLiteral("systemd"));
    setup.backend = QStringLiteral("supervisor");
    EXPECT_EQ(CreateServiceManager(setup)->BackendName(), QStringLiteral("supervisor"));
    setup.backend = QStringLiteral("systemd");
    setup.systemdProbe = dir.path() + QStringLiteral("/none");
    EXPECT_EQ(CreateServiceManager(setup)->BackendName(), QStringLiteral("systemd"));
}

TEST(ServiceStateTest, TextsOfTheSevenStates)
{
    const QString texts[] = {QStringLiteral("停止"),   QStringLiteral("启动中"), QStringLiteral("关闭中"),
                             QStringLiteral("运行中"), QStringLiteral("恢复中"), QStringLiteral("暂停中"),
                             QStringLiteral("暂停")};
    // States 1 to 7 map to their texts and back. Outside that range, 0 and 8 give the unknown
    // text, and the fetch-error text maps back to 0.
    for (int state = 1; state <= 7; ++state) {
        EXPECT_EQ(ServiceStateText(state), texts[state - 1]);
        EXPECT_EQ(ServiceStateFromText(texts[state - 1]), state);
    }
    EXPECT_EQ(ServiceStateText(0), QStringLiteral("未知"));
    EXPECT_EQ(ServiceStateText(8), QStringLiteral("未知"));
    EXPECT_EQ(ServiceStateFromText(QStringLiteral("获取错误")), 0);
}

} // namespace
