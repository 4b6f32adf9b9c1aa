/*
 * Finds the folder for the panel's single-instance lock and claims the lock, telling the user and
 * giving up when another panel already holds it.
 */
#include "PanelInstance.h"

#include "Global.h"

#include <QStandardPaths>

QString PanelLockFolder()
{
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    return runtime.isEmpty() ? TGlobal::DefaultAppPath() + QStringLiteral("run") : runtime;
}

std::unique_ptr<TSingleInstanceLock> ClaimPanelInstance(TPrompt& prompt)
{
    auto lock = std::make_unique<TSingleInstanceLock>(PanelLockFolder(), QStringLiteral("QVClientEngine"));
    // Only HeldElsewhere refuses the start; any other result keeps the lock object and lets the
    // panel run.
    if (lock->Acquire() == TSingleInstanceLock::Result::HeldElsewhere) {
        prompt.Info(QStringLiteral("程序已在运行"));
        return nullptr;
    }
    return lock;
}
