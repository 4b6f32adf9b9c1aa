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
    if (showInfo)
        showInfo(text);
}

// Runs the two set-up scripts side by side and waits until both have ended or the time is up; a
// script that is still running then goes on by itself.
void runSetupScripts(const QString& appPath)
{
    QList<qint64> pids;
    for (const char* script : {"Setup.sh", "SetupSvc.sh"}) {
        qint64 pid = 0;
        if (QProcess::startDetached(QStringLiteral("/bin/sh"), {appPath + QLatin1String(script)}, appPath,
                                    &pid))
            pids.append(pid);
    }
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < setupWaitMs) {
        bool running = false;
        for (const qint64 pid : pids) {
            const TProcessEntry entry = ReadProcess(pid);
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
    if (!exeName.isEmpty() && exeName != setup.exeName) {
        setup.exeName = exeName;
        manager = CreateServiceManager(setup);
    }
    return WinServiceStart(*manager, showInfo);
}

bool WinServiceStart(TServiceManager& manager, const TInfoSink& showInfo)
{
    if (!manager.IsInstalled()) {
        if (!QFileInfo::exists(manager.Setup().ExePath())) {
            show(showInfo, QStringLiteral("服务不存在，文件不完整,请重新安装"));
            return false;
        }
        runSetupScripts(manager.Setup().appPath);
        if (!manager.IsInstalled()) {
            show(showInfo, QStringLiteral("打开服务失败"));
            return false;
        }
    }
    return manager.Start();
}

bool WinServiceStop(const QString& serviceName, bool showErrors, const TInfoSink& showInfo)
{
    return WinServiceStop(*ServiceManagerFor(serviceName), showErrors, showInfo);
}

bool WinServiceStop(TServiceManager& manager, bool showErrors, const TInfoSink& showInfo)
{
    if (!manager.IsInstalled()) {
        if (showErrors)
            show(showInfo, QStringLiteral("打开服务失败"));
        return false;
    }
    return manager.Stop();
}
