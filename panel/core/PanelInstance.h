#pragma once
// One control panel per desktop session: the lock "QVClientEngine" in the session's runtime folder.

#include "Prompt.h"
#include "SingleInstanceLock.h"

#include <QString>

#include <memory>

// The folder of the panel's lock: $XDG_RUNTIME_DIR (the session's runtime folder), or the program
// folder's run/ when the session has none.
QString PanelLockFolder();

// Takes the panel's lock for the life of the returned object. When another panel of this session
// holds it, shows "程序已在运行" and returns nothing: this copy ends. A lock that cannot be taken at
// all (an unwritable folder) does not stop the panel.
std::unique_ptr<TSingleInstanceLock> ClaimPanelInstance(TPrompt& prompt);
