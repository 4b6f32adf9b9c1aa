// The panel's start and stop of the engine's service when the service manager fails: systemd's
// systemctl replaced by stand-ins on PATH (no systemd runs here) that fail as a missing program, a
// system bus that is down and a refusal by polkit do. And a start that must not hold the window while
// the set-up scripts run.
#include "EngineControl.h"

#include "PanelFixture.h"

#include <QDir>
#include <QSignalSpy>

namespace {

class EngineControlTest : public PanelTest
{
protected:
    void SetUp() override
    {
        PanelTest::SetUp();
        path = qgetenv("PATH");
        configure();
        placeEngine();
        // The set-up scripts leave a mark: a failing manager must never run them.
        for (const char* script : {"Setup.sh", "SetupSvc.sh"})
            writeFile(QLatin1String(script), "touch \"$(dirname \"$0\")/" + QByteArray(script) + ".ran\"\n");
    }
    void TearDown() override
    {
        qputenv("PATH", path);
        qputenv("ZUVO_SERVICE_MANAGER", "supervisor");
        PanelTest::TearDown();
    }
    bool setupRan() const
    {
        return QFile::exists(appPath() + QStringLiteral("Setup.sh.ran")) ||
               QFile::exists(appPath() + QStringLiteral("SetupSvc.sh.ran"));
    }
    // The start as the panel runs it, beside the window; the messages it showed.
    QStringList startInBackground(TEngineControl& engine)
    {
        QSignalSpy finished(&engine, &TEngineControl::startFinished);
        engine.StartInBackground();
        EXPECT_TRUE(Eventually([&] { return finished.count() == 1; }));
        return prompt.infos;
    }

    QByteArray path;
};

TEST_F(EngineControlTest, AFailingServiceManagerIsToldAndNothingIsInstalled)
{
    struct Case
    {
        const char* name;
        const char* systemctl; // the stand-in's script; null: no systemctl at all
        const char* startMessage;
        const char* reason;
        const char* stopMessage;
    };
    const Case cases[] = {
        {"no systemctl", nullptr, "打开服务管理器失败:", "", "打开服务管理器失败:"},
        {"system bus down", "echo 'Failed to connect to bus: No such file or directory' >&2; exit 1\n",
         "打开服务管理器失败:", "Failed to connect to bus", "打开服务管理器失败:"},
        {"polkit refuses the start",
         "case \"$1\" in show) printf 'LoadState=loaded\\nActiveState=inactive\\nStatusText=\\n';; "
         "*) echo \"Failed to $1 QVService.service: Access denied\" >&2; exit 4;; esac\n",
         "启动服务失败:", "Access denied", nullptr},
    };
    qputenv("ZUVO_SERVICE_MANAGER", "systemd");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        prompt.infos.clear();
        const QString bin = appPath() + QStringLiteral("bin-") + QString::number(&c - cases);
        QDir().mkpath(bin);
        if (c.systemctl) {
            QFile stand(bin + QStringLiteral("/systemctl"));
            ASSERT_TRUE(stand.open(QIODevice::WriteOnly));
            stand.write(QByteArray("#!/bin/sh\n") + c.systemctl);
            stand.close();
            stand.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        }
        qputenv("PATH", bin.toUtf8());
        TEngineControl engine(appPath(), prompt);

        const QStringList shown = startInBackground(engine);
        ASSERT_EQ(shown.size(), 1) << shown.join(QLatin1Char('|')).toStdString();
        EXPECT_TRUE(shown.first().startsWith(QString::fromUtf8(c.startMessage)))
            << shown.first().toStdString();
        EXPECT_TRUE(shown.first().contains(QString::fromUtf8(c.reason))) << shown.first().toStdString();
        EXPECT_GT(shown.first().size(), QString::fromUtf8(c.startMessage).size());
        EXPECT_FALSE(setupRan());

        // The stop button says the same; the stall check's quiet stop says nothing.
        prompt.infos.clear();
        engine.Stop(false);
        EXPECT_TRUE(prompt.infos.isEmpty());
        engine.Stop(true);
        if (c.stopMessage) {
            ASSERT_EQ(prompt.infos.size(), 1);
            EXPECT_TRUE(prompt.infos.first().startsWith(QString::fromUtf8(c.stopMessage)))
                << prompt.infos.first().toStdString();
        }
        qputenv("PATH", path);
    }
}

// The set-up scripts of a first installation run beside the window: the start returns at once and tells
// its outcome when they have ended.
TEST_F(EngineControlTest, AStartDoesNotWaitForTheSetupScripts)
{
    writeFile(QStringLiteral("Setup.sh"),
              "cd \"$(dirname \"$0\")\"; touch started; while [ ! -e go ]; do sleep 0.05; done\n");
    TEngineControl engine(appPath(), prompt);
    QSignalSpy finished(&engine, &TEngineControl::startFinished);
    engine.StartInBackground();
    EXPECT_TRUE(engine.IsStarting());
    // The script waits for "go", which only comes now: the start cannot have waited for it.
    ASSERT_TRUE(Eventually([&] { return QFile::exists(appPath() + QStringLiteral("started")); }));
    EXPECT_EQ(finished.count(), 0);
    writeFile(QStringLiteral("go"), {});
    ASSERT_TRUE(Eventually([&] { return finished.count() == 1; }));
    // SetupSvc.sh here installs nothing.
    EXPECT_FALSE(finished.first().first().toBool());
    EXPECT_EQ(prompt.infos, QStringList{QStringLiteral("打开服务失败")});
}

} // namespace
