// A system package installs the service with its own unit (/lib/systemd/system/QVService.service) and
// runs no -install: that unit makes its program folder's service installed under both backends, and
// -install and -uninstall leave it to the package. (systemctl is replaced by a recorder: no systemd
// runs here.)
#include "SupervisorServiceManager.h"
#include "SystemdServiceManager.h"
#include "UnitFile.h"

#include "QtPrinters.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

class PackagedUnitTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        setup.appPath = dir.path() + QStringLiteral("/opt/zuvo/");
        QDir().mkpath(setup.appPath + QStringLiteral("run"));
        setup.unitDir = dir.path() + QStringLiteral("/etc");
        packagedDir = dir.path() + QStringLiteral("/lib");
        setup.packagedUnitDirs = {dir.path() + QStringLiteral("/usr/lib"), packagedDir};
        QDir().mkpath(packagedDir);
    }

    // The package's unit, generated as -install generates one, for the program folder `folder`.
    QString package(const QString& folder)
    {
        TServiceSetup of = setup;
        of.appPath = folder;
        QFile unit(packagedDir + QStringLiteral("/QVService.service"));
        EXPECT_TRUE(unit.open(QIODevice::WriteOnly));
        unit.write(BuildUnitFile(of, QStringLiteral("zuvo")).toUtf8());
        return unit.fileName();
    }

    TSystemdServiceManager systemd()
    {
        return TSystemdServiceManager(setup, [this](const QStringList& command, QByteArray*) {
            commands << command.join(QLatin1Char(' '));
            return 0;
        });
    }

    QTemporaryDir dir;
    TServiceSetup setup;
    QString packagedDir;
    QStringList commands;
};

TEST_F(PackagedUnitTest, OnlyAUnitThatRunsThisFolderInstallsIt)
{
    QTemporaryDir elsewhere;
    const QString link = elsewhere.path() + QStringLiteral("/link");
    ASSERT_TRUE(QFile::link(QDir(setup.appPath).absolutePath(), link));
    struct Case
    {
        const char* name;
        QString unitFolder; // empty: no packaged unit
        bool installed;
    };
    const Case cases[] = {
        {"no unit", QString(), false},
        {"this folder", setup.appPath, true},
        {"this folder without the trailing slash", QDir(setup.appPath).absolutePath(), true},
        {"this folder through a symbolic link", link + QLatin1Char('/'), true},
        {"another folder", elsewhere.path() + QLatin1Char('/'), false},
        {"a folder named like this one with a suffix", dir.path() + QStringLiteral("/opt/zuvo2/"), false},
    };
    for (const Case& c : cases) {
        QFile::remove(packagedDir + QStringLiteral("/QVService.service"));
        if (!c.unitFolder.isEmpty())
            package(c.unitFolder);
        TSupervisorServiceManager supervisor(setup);
        EXPECT_EQ(supervisor.IsInstalled(), c.installed) << c.name;
        EXPECT_EQ(supervisor.StatusText(), c.installed ? QStringLiteral("停止") : QStringLiteral("获取错误"))
            << c.name;
        EXPECT_EQ(setup.PackagedUnitPath().isEmpty(), !c.installed) << c.name;
    }
}

TEST_F(PackagedUnitTest, UninstallLeavesThePackagesUnitToThePackage)
{
    const QString unit = package(setup.appPath);

    TSupervisorServiceManager supervisor(setup);
    QString error;
    EXPECT_FALSE(supervisor.Uninstall(&error));
    EXPECT_TRUE(error.contains(unit)) << error.toStdString();
    // An -install beside the package adds its marker; -uninstall takes that away, not the package's unit.
    ASSERT_TRUE(supervisor.Install());
    ASSERT_TRUE(supervisor.Uninstall());
    EXPECT_TRUE(QFile::exists(unit));
    EXPECT_TRUE(supervisor.IsInstalled());

    TSystemdServiceManager m = systemd();
    EXPECT_EQ(m.InstalledPath(), unit);
    ASSERT_TRUE(m.Install());
    EXPECT_FALSE(QFile::exists(setup.UnitPath())) << "a unit in unitDir would hide the package's";
    EXPECT_EQ(commands, QStringList{QStringLiteral("systemctl enable QVService.service")});
    commands.clear();
    error.clear();
    EXPECT_FALSE(m.Uninstall(&error));
    EXPECT_TRUE(error.contains(unit)) << error.toStdString();
    EXPECT_TRUE(commands.isEmpty()) << commands.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(QFile::exists(unit));
}

#ifdef ZUVO_PACKAGED_UNIT
TEST_F(PackagedUnitTest, ThePackagesUnitIsTheGeneratedUnitForOptZuvo)
{
    // The unit the build puts into the package is made from the same template by CMake; it must say
    // what -install would say for /opt/zuvo/ and run as the package's user.
    const QString built = QStringLiteral(ZUVO_PACKAGED_UNIT);
    QFile file(built);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << built.toStdString();
    const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    setup.appPath = QStringLiteral("/opt/zuvo/");
    const QStringList generated = BuildUnitFile(setup, QStringLiteral("zuvo")).split(QLatin1Char('\n'));
    for (const QString& line : generated) {
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        EXPECT_TRUE(lines.contains(line)) << line.toStdString();
    }
    EXPECT_TRUE(lines.contains(QStringLiteral("Group=zuvo")));
    EXPECT_TRUE(lines.contains(QStringLiteral("UMask=0007")));

    setup.packagedUnitDirs = {QFileInfo(built).path()};
    EXPECT_EQ(setup.PackagedUnitPath(), built);
}
#endif

} // namespace
