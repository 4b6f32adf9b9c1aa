#pragma once
// The service operations of the control panel, by the service's name, over the ServiceManager of the
// program folder: the status text, a start that installs a missing service through the set-up
// scripts, a stop request, and the hard end of stray engine processes.

#include "ProcessTable.h"
#include "ServiceManager.h"

#include <functional>

// Shows one message to the user (the panel's information box; standard error on the command line).
using TInfoSink = std::function<void(const QString& text)>;

// The manager of the service in the program folder (the settings' AppPath, or the default program
// folder before the settings exist), with the environment's overrides.
std::unique_ptr<TServiceManager> ServiceManagerFor(const QString& serviceName);

// "获取错误", one of the seven state texts, or "未知".
QString WinServiceStatus(const QString& serviceName);
QString WinServiceStatus(TServiceManager& manager);

// True when the service runs or its start was accepted. A missing service is installed first by the
// program folder's Setup.sh and SetupSvc.sh, when the engine's executable is there; a manager that
// cannot be asked is reported ("打开服务管理器失败:" + its reason) and nothing is installed; a refused
// start is reported ("启动服务失败:" + the reason).
bool WinServiceStart(const QString& serviceName, const QString& exeName, const TInfoSink& showInfo);
bool WinServiceStart(TServiceManager& manager, const TInfoSink& showInfo);

// True when the stop request was accepted; does not wait for the stopped state.
bool WinServiceStop(const QString& serviceName, bool showErrors, const TInfoSink& showInfo);
bool WinServiceStop(TServiceManager& manager, bool showErrors, const TInfoSink& showInfo);
