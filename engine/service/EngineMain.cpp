#include "EngineMain.h"

#include "CommandLine.h"
#include "DailyLog.h"
#include "EngineMetrics.h"
#include "EngineStateWriter.h"
#include "EngineSupervisor.h"
#include "Global.h"
#include "MetricsServer.h"
#include "ServiceControl.h"
#include "ServiceRunner.h"
#include "ServiceState.h"
#include "ServiceStateFile.h"
#include "ServiceUser.h"
#include "SingleInstanceLock.h"
#include "SupervisorServiceManager.h"
#include "SystemdNotify.h"
#include "TBinFraming.h"
#include "TBinProbe.h"
#include "TimeScale.h"
#include "Worker.h"

#include "TDM.h"
#include "THttpClient.h"
#include "THttpRoChannel.h"
#include <iostream>
#include <memory>
#include <string>

#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <grp.h>
#include <unistd.h>

namespace {

const QString serviceName = QStringLiteral("QVService");

void printLine(FILE* stream, const QString& text)
{
    const QByteArray bytes = text.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stream);
    std::fflush(stream);
}

// -status, -start, -stop, -pause, -continue: requests to the service manager, from any process, with
// no lock and no settings; the status text follows every request.
int runControl(const TCommandLine& command)
{
    auto manager = ServiceManagerFor(serviceName);
    const TInfoSink toStderr = [](const QString& text) { printLine(stderr, text); };
    bool ok = true;
    QString error;
    switch (command.action) {
    case TCommandLine::Action::Start:
        ok = WinServiceStart(*manager, toStderr);
        break;
    case TCommandLine::Action::Stop:
        ok = WinServiceStop(*manager, true, toStderr);
        if (!ok && manager->IsInstalled())
            error = QStringLiteral("服务未运行");
        break;
    case TCommandLine::Action::Pause:
        ok = manager->Pause(&error);
        break;
    case TCommandLine::Action::Continue:
        ok = manager->Continue(&error);
        break;
    default:
        break;
    }
    if (!error.isEmpty())
        printLine(stderr, error);
    // A stop is a request; an administrator wants to see it done before the prompt comes back. The
    // engine ends within about a second plus the gateway call in progress.
    const QString stopped = ServiceStateText(TServiceState::Stopped);
    for (int i = 0;
         ok && command.action == TCommandLine::Action::Stop && i < 150 && manager->StatusText() != stopped;
         ++i)
        QThread::msleep(100);
    const QString status = manager->StatusText();
    printLine(stdout, status);
    if (command.action == TCommandLine::Action::Status)
        ok = status != ServiceQueryErrorText() && status != ServiceUnknownText();
    return ok ? 0 : 1;
}

// -install, -uninstall: root runs them, so they write only the registration (the unit file, or run/
// and its marker given to the service user) and never the engine's lock, state or log.
int runInstall(const TCommandLine& command)
{
    auto manager = ServiceManagerFor(serviceName);
    const bool install = command.action == TCommandLine::Action::Install;
    QString error;
    const bool ok = install ? manager->Install(&error) : manager->Uninstall(&error);
    if (!ok) {
        printLine(stderr,
                  (install ? QStringLiteral("服务安装失败: ") : QStringLiteral("服务卸载失败: ")) + error);
        return 1;
    }
    if (!command.silent)
        printLine(stdout, (install ? QStringLiteral("服务已安装: ") : QStringLiteral("服务已卸载: ")) +
                              manager->InstalledPath());
    auto* supervisor = dynamic_cast<TSupervisorServiceManager*>(manager.get());
    if (!install || !supervisor)
        return 0;
    // Without systemd nothing starts the engine at boot unless the administrator wants the crontab line.
    if (!command.boot) {
        if (command.silent)
            return 0;
        printLine(stdout,
                  QStringLiteral("没有 systemd: 开机时不会自动启动服务。要开机启动, 用 -install -boot "
                                 "把下面这行加入用户 ") +
                      supervisor->BootUser() + QStringLiteral(" 的 crontab:"));
        printLine(stdout, supervisor->BootLine());
        return 0;
    }
    if (!supervisor->AddBootLine(&error)) {
        printLine(stderr, QStringLiteral("开机启动未设置: ") + error);
        return 1;
    }
    if (!command.silent)
        printLine(stdout, QStringLiteral("开机启动已加入用户 ") + supervisor->BootUser() +
                              QStringLiteral(" 的 crontab: ") + supervisor->BootLine());
    return 0;
}

// -supervise: the service's own supervisor, started detached by -start where systemd does not run.
int runSupervise(const QString& appPath, const char* argv0)
{
    TGlobal settings(TGlobal::Role::Engine, appPath);
    Global = &settings;
    TServiceSetup setup = TServiceSetup::FromEnvironment(appPath, serviceName);
    // The engine it runs is its own executable, under the name it was started by.
    setup.exeName = QFileInfo(QFile::decodeName(argv0)).fileName();
    TSupervisorServiceManager manager(setup);
    const int result = TEngineSupervisor(manager).Run();
    Global = nullptr;
    return result;
}

// The first file of the engine that it cannot use as it must, with the reason; empty when all can. The
// lock has been taken already; the state file, the journal and the spools are created in run/.
QString unusableFile(const QString& appPath)
{
    const auto check = [](const QString& path, int mode) -> QString {
        if (::access(QFile::encodeName(path).constData(), mode) == 0)
            return {};
        return path + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno));
    };
    QString problem;
    const QString settingsPath = appPath + QStringLiteral("Setting.ini");
    if (QFileInfo::exists(settingsPath))
        problem = check(settingsPath, R_OK);
    if (problem.isEmpty())
        problem = check(appPath + QStringLiteral("run"), W_OK | X_OK);
    // The log folder is never created by the engine; when it is there, the engine must write to it.
    const QString logFolder = appPath + QStringLiteral("Log");
    if (problem.isEmpty() && QFileInfo(logFolder).isDir())
        problem = check(logFolder, W_OK | X_OK);
    const QString today = LogFilePath(appPath, QDate::currentDate());
    if (problem.isEmpty() && QFileInfo::exists(today))
        problem = check(today, W_OK);
    return problem;
}

// Root runs the engine of a folder that a user owns as that user, as the unit's User= line and the
// supervisor do: every file the engine creates is then the user's. An error text when that fails.
QString becomeServiceUser(const QString& appPath)
{
    if (::geteuid() != 0)
        return {};
    const TServiceUser user = ServiceUserOf(appPath);
    if (!user.IsSet())
        return {};
    if (::setgroups(user.groups.size(), user.groups.data()) != 0 || ::setgid(user.gid) != 0 ||
        ::setuid(user.uid) != 0)
        return QStringLiteral("无法以用户 ") + user.name + QStringLiteral(" 运行: ") +
               QString::fromLocal8Bit(std::strerror(errno));
    return {};
}

// One line on standard error and, when the log can take it, in the daily log; then the engine ends
// with a status that neither systemd nor the supervisor restarts.
int cannotOpen(const QString& appPath, const QString& problem)
{
    const QString line = QStringLiteral("无法打开引擎所需的文件 ") + problem + QStringLiteral(" (以用户 ") +
                         QString::number(::geteuid()) + QStringLiteral(" 运行), 服务停止");
    printLine(stderr, line);
    std::unique_ptr<TGlobal> own;
    if (!Global) {
        own = std::make_unique<TGlobal>(TGlobal::Role::Engine, appPath);
        Global = own.get();
    }
    WriteLog(line);
    if (own)
        Global = nullptr;
    return TServiceRunner::ExitCannotOpen;
}

// -probe: which framing of the binary channel the gateway at URL1 answers. It reads the settings and talks
// to the gateway only, so it takes no lock and may run beside the service.
int runProbe(const QString& appPath)
{
    TGlobal settings(TGlobal::Role::Engine, appPath);
    Global = &settings;
    // The channel as the engine's data module sets it up for the socket transport.
    TChannelSettings channel;
    channel.TargetUrl = settings.URL1;
    channel.Connected = true;
    channel.UseProxy = settings.PROXY == QLatin1String("1");
    if (channel.UseProxy) {
        channel.ProxyUser = settings.PROXYUSER;
        channel.ProxyPass = settings.PROXYPASS;
    }
    channel.UserAgent = QByteArray("QVClient APP3");
    THttpRoChannel wire(channel);
    const QList<TProbeResult> results =
        TBinProbe::run(wire, settings.BinKey, settings.RecNo, TBinFraming::candidateNames());
    std::fputs(TBinProbe::report(results).toUtf8().constData(), stdout);
    const QString found = TBinProbe::firstAnswering(results);
    const QString target =
        UrlForMessage(channel.TargetUrl.isEmpty() ? THttpRoChannel::DefaultTarget : channel.TargetUrl);
    if (found.isEmpty())
        printLine(stderr, QStringLiteral("No framing is answered by ") + target);
    else
        printLine(stdout, QStringLiteral("BinFraming=") + found);
    Global = nullptr;
    return found.isEmpty() ? 1 : 0;
}

// -account ID: writes the account as the panel's registration does, the password read from standard
// input so that it never shows in a process list.
int runAccount(const QString& appPath, const QString& account)
{
    std::string line;
    std::getline(std::cin, line);
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n'))
        line.pop_back();
    // An empty line (or no input at all) is no password: an account saved so would only fail at the
    // gateway later.
    if (line.empty()) {
        printLine(stderr, QStringLiteral("No password on standard input: the account is not saved"));
        return 1;
    }
    TGlobal settings(TGlobal::Role::Panel, appPath);
    if (!settings.SaveAccount(account,
                              QString::fromLocal8Bit(line.data(), static_cast<qsizetype>(line.size())))) {
        printLine(stderr, QStringLiteral("Cannot write ") + settings.SettingsPath());
        return 1;
    }
    // Saved by root, the file is root's now: the service user, who runs the engine, must read it.
    if (!GiveToServiceUser(settings.SettingsPath(), appPath)) {
        printLine(stderr, QStringLiteral("Cannot give ") + settings.SettingsPath() +
                              QStringLiteral(" to the service user"));
        return 1;
    }
    printLine(stdout,
              QStringLiteral("Account ") + account + QStringLiteral(" saved in ") + settings.SettingsPath());
    return 0;
}

// The word of a state in the engine's state file.
QString stateWord(TServiceState state)
{
    switch (state) {
    case TServiceState::StartPending:
        return QStringLiteral("starting");
    case TServiceState::Running:
        return QStringLiteral("running");
    case TServiceState::PausePending:
        return QStringLiteral("pausing");
    case TServiceState::Paused:
        return QStringLiteral("paused");
    case TServiceState::ContinuePending:
        return QStringLiteral("continuing");
    case TServiceState::StopPending:
        return QStringLiteral("stopping");
    case TServiceState::Stopped:
        break;
    }
    return QStringLiteral("stopped");
}

} // namespace

int EngineMain(int argc, char** argv, const TEngineHooks& hooks)
{
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    const TCommandLine command = TCommandLine::Parse(arguments);
    if (command.action == TCommandLine::Action::Invalid) {
        printLine(stderr, QStringLiteral("Unknown switch: ") + command.invalid);
        std::fputs(CommandLineUsage().toUtf8().constData(), stderr);
        return 2;
    }
    if (command.action == TCommandLine::Action::Help) {
        std::fputs(CommandLineUsage().toUtf8().constData(), stdout);
        return 0;
    }
    if (command.IsControlAction()) {
        QCoreApplication app(argc, argv);
        return runControl(command);
    }
    if (command.action == TCommandLine::Action::Account)
        return runAccount(TGlobal::DefaultAppPath(), command.account);
    if (command.action == TCommandLine::Action::Probe) {
        QCoreApplication app(argc, argv);
        return runProbe(TGlobal::DefaultAppPath());
    }

    if (command.action == TCommandLine::Action::Install ||
        command.action == TCommandLine::Action::Uninstall) {
        QCoreApplication app(argc, argv);
        return runInstall(command);
    }
    const QString appPath = TGlobal::DefaultAppPath();
    if (command.action == TCommandLine::Action::Run || command.action == TCommandLine::Action::Supervise) {
        const QString error = becomeServiceUser(appPath);
        if (!error.isEmpty()) {
            printLine(stderr, error);
            return TServiceRunner::ExitCannotOpen;
        }
    }
    if (command.action == TCommandLine::Action::Supervise)
        return runSupervise(appPath, argv[0]);

    // The service program proper. The control signals are blocked before any thread exists.
    TServiceRunner::BlockControlSignals();
    std::signal(SIGPIPE, SIG_IGN);

    // Step 1: one engine per program folder; a second copy ends at once, silently and successfully.
    TSingleInstanceLock lock(appPath + QStringLiteral("run/"), QStringLiteral("QVEngineSvc"));
    switch (lock.Acquire()) {
    case TSingleInstanceLock::Result::Acquired:
        break;
    case TSingleInstanceLock::Result::HeldElsewhere:
        return 0;
    case TSingleInstanceLock::Result::Failed:
        return cannotOpen(appPath, lock.Path() + QStringLiteral(": ") + lock.ErrorText());
    }

    QCoreApplication app(argc, argv);
    // Step 2: the settings, read once for the life of the process.
    TGlobal settings(TGlobal::Role::Engine, appPath);
    Global = &settings;
    const QString problem = unusableFile(appPath);
    if (!problem.isEmpty()) {
        const int result = cannotOpen(appPath, problem);
        Global = nullptr;
        return result;
    }
    // Step 3: the data module.
    if (hooks.createDataModule)
        hooks.createDataModule();

    int result = 0;
    {
        SetLogEcho(true);
        // The figures of the engine, served on MetricsAddr and written to run/engine-state.json.
        const auto metrics = std::make_shared<TEngineMetrics>(settings.method, settings.DBTYPE,
                                                              QStringLiteral(ZUVO_VERSION_TEXT));
        const TMetricsServer metricsServer(settings.MetricsAddr, metrics);
        const int statePeriodMs = std::max(100, static_cast<int>(std::lround(5000 * TimeScale())));
        TEngineStateWriter stateWriter(appPath, *metrics, metricsServer.Url(), statePeriodMs);
        // Step 4: the service object; leaving this block is its ServiceDestroy.
        const TWorkerFactory createWorker = [&](const QString& method, TWorkerControl& control) {
            return hooks.createWorker ? hooks.createWorker(method, control, *metrics)
                                      : std::unique_ptr<TWorker>();
        };
        TQVService service(createWorker);
        const TServiceStateFile stateFile(appPath, serviceName);
        TSystemdNotify notify;
        TServiceRunner runner(service, stateFile, notify, [&](TServiceState state, const QString& stoppedBy) {
            metrics->ServiceState(stateWord(state));
            stateWriter.SetState(stateWord(state), stoppedBy);
        });
        result = runner.Run();
    }
    if (hooks.destroyDataModule)
        hooks.destroyDataModule();
    Global = nullptr;
    return result;
}
