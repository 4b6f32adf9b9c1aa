/*
 * Puts the panel's service commands on top of a TServiceManager. Each name-based function builds
 * the manager for the program folder and delegates to the overload that takes a manager. A start
 * first probes the service. When the manager reports it missing but the engine's executable is
 * present, it runs the set-up scripts, probes again, and only then starts it. Each failure becomes
 * one message through the optional sink. A stop probes first and asks only an installed service to
 * stop.
 */
#include "ServiceControl.h"

#include "Global.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QThread>

namespace {

// How long a first installation may take before the start gives up.
constexpr int setupWaitMs = 5000;

void show(const TInfoSink& showInfo, const QString& text)
{
    // An empty std::function means the caller wants no messages.
    if (showInfo)
        showInfo(text);
}

// Runs the two set-up scripts side by side and waits until both have ended or the time is up; a
// script that is still running then goes on by itself.
void runSetupScripts(const QString& appPath)
{
    QList<qint64> pids;
    // Each script runs under /bin/sh with the program folder as its working folder. A script that
    // fails to start is simply left out of the wait.
    for (const char* script : {"Setup.sh", "SetupSvc.sh"}) {
        qint64 pid = 0;
        if (QProcess::startDetached(QStringLiteral("/bin/sh"), {appPath + QLatin1String(script)}, appPath,
                                    &pid))
            pids.append(pid);
    }
    QElapsedTimer timer;
    timer.start();
    // Polls every 50 ms. With no script started, the first pass finds nothing running and ends the
    // loop at once.
    while (timer.elapsed() < setupWaitMs) {
        bool running = false;
        for (const qint64 pid : pids) {
            const TProcessEntry entry = ReadProcess(pid);
            // A zombie counts as ended, since it has already exited.
            running = running || (entry.pid != 0 && !entry.zombie);
        }
        if (!running)
            break;
        QThread::msleep(50);
    }
}

} // namespace

std::unique_ptr<TServiceManager> ServiceManagerFor(const QString& serviceName)
{
    // Global may be null before the settings exist, so the default program folder is used then.
    const QString appPath = Global ? Global->AppPath : TGlobal::DefaultAppPath();
    return CreateServiceManager(TServiceSetup::FromEnvironment(appPath, serviceName));
}

QString WinServiceStatus(const QString& serviceName)
{
    return WinServiceStatus(*ServiceManagerFor(serviceName));
}

QString WinServiceStatus(TServiceManager& manager)
{
    return manager.StatusText();
}

bool WinServiceStart(const QString& serviceName, const QString& exeName, const TInfoSink& showInfo)
{
    auto manager = ServiceManagerFor(serviceName);
    TServiceSetup setup = manager->Setup();
    // Setup() returns a const reference, so naming a different executable needs a newly built
    // manager.
    if (!exeName.isEmpty() && exeName != setup.exeName) {
        setup.exeName = exeName;
        manager = CreateServiceManager(setup);
    }
    return WinServiceStart(*manager, showInfo);
}

bool WinServiceStart(TServiceManager& manager, const TInfoSink& showInfo)
{
    QString error;
    // Only a service that the manager says is missing is installed: a manager that cannot be asked
    // says nothing about the service.
    TServiceManager::Presence presence = manager.Probe(&error);
    if (presence == TServiceManager::Presence::Missing) {
        // A missing executable is reported as an incomplete installation, and no script is run.
        if (!QFileInfo::exists(manager.Setup().ExePath())) {
            show(showInfo, QStringLiteral("服务不存在，文件不完整,请重新安装"));
            return false;
        }
        runSetupScripts(manager.Setup().appPath);
        // The second probe decides. ManagerFailed falls through to the check below and is reported
        // there. Missing means the service was still not there after the scripts' wait of up to
        // setupWaitMs.
        presence = manager.Probe(&error);
        if (presence == TServiceManager::Presence::Missing) {
            show(showInfo, QStringLiteral("打开服务失败"));
            return false;
        }
    }
    if (presence == TServiceManager::Presence::ManagerFailed) {
        show(showInfo, QStringLiteral("打开服务管理器失败:") + error);
        return false;
    }
    if (manager.Start(&error))
        return true;
    show(showInfo, QStringLiteral("启动服务失败:") + error);
    return false;
}

bool WinServiceStop(const QString& serviceName, bool showErrors, const TInfoSink& showInfo)
{
    return WinServiceStop(*ServiceManagerFor(serviceName), showErrors, showInfo);
}

bool WinServiceStop(TServiceManager& manager, bool showErrors, const TInfoSink& showInfo)
{
    QString error;
    // Each Presence value has its own case, so only Installed reaches Stop. showErrors silences
    // only the messages, not the false result.
    switch (manager.Probe(&error)) {
    case TServiceManager::Presence::ManagerFailed:
        if (showErrors)
            show(showInfo, QStringLiteral("打开服务管理器失败:") + error);
        return false;
    case TServiceManager::Presence::Missing:
        if (showErrors)
            show(showInfo, QStringLiteral("打开服务失败"));
        return false;
    case TServiceManager::Presence::Installed:
        break;
    }
    // Stop's reason is not collected here, so a refused stop returns false without a message.
    return manager.Stop();
}
