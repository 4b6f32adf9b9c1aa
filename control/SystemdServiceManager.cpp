/*
 * Runs the engine's service through systemctl, using the injected command runner, which defaults
 * to RunCommand starting a real process. Every operation passes through systemctl(), which turns a
 * nonzero status into an error naming the command and what it printed. Status comes from one
 * `systemctl show` of three properties, which StatusFromShow maps onto the service state texts;
 * IsInstalled and Probe both build on that mapping. Pause and continue send SIGUSR1 and SIGUSR2 to
 * the unit's main process.
 */
#include "SystemdServiceManager.h"

#include "ServiceState.h"
#include "UnitFile.h"

#include <QFile>
#include <QProcess>

namespace {

// Returns the trimmed text after "key=" on the first line that starts with it, or empty when no
// line does; "ActiveState=active" gives "active". The "=" keeps a key from matching a longer key
// it is a prefix of.
QByteArray showValue(const QByteArray& output, const QByteArray& key)
{
    const QList<QByteArray> lines = output.split('\n');
    for (const QByteArray& line : lines)
        if (line.startsWith(key + '='))
            return line.mid(key.size() + 1).trimmed();
    return {};
}

} // namespace

TSystemdServiceManager::TSystemdServiceManager(TServiceSetup setup, TCommandRunner runner)
    : TServiceManager(std::move(setup)), m_run(runner ? std::move(runner) : TCommandRunner(&RunCommand))
{
}

int TSystemdServiceManager::RunCommand(const QStringList& command, QByteArray* output)
{
    // An empty command has no program to start; it is reported as -1, like a program that cannot
    // run, and output is left untouched.
    if (command.isEmpty())
        return -1;
    QProcess process;
    process.start(command.first(), command.mid(1));
    // A program that cannot start, does not finish within 60 seconds, or crashes gives -1, with
    // Qt's reason as the output.
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit) {
        if (output)
            *output = process.errorString().toUtf8();
        return -1;
    }
    // On success the caller gets standard output; on a nonzero exit it gets standard error, so
    // systemctl() can quote the failure.
    if (output)
        *output = process.exitCode() == 0 ? process.readAllStandardOutput() : process.readAllStandardError();
    return process.exitCode();
}

bool TSystemdServiceManager::systemctl(const QStringList& arguments, QString* error, QByteArray* output)
{
    QByteArray answer;
    const int status = m_run(QStringList{QStringLiteral("systemctl")} + arguments, &answer);
    // The message reads "systemctl stop --no-block <unit>: <what it printed>", or ends in the bare
    // status, such as ": 5", when it printed nothing.
    if (status != 0) {
        const QString said = QString::fromUtf8(answer).trimmed();
        SetError(error, QStringLiteral("systemctl ") + arguments.join(QLatin1Char(' ')) +
                            QStringLiteral(": ") + (said.isEmpty() ? QString::number(status) : said));
    }
    // A failed call yields empty output, so callers of show() never parse an error message as
    // properties.
    if (output)
        *output = status == 0 ? answer : QByteArray();
    return status == 0;
}

bool TSystemdServiceManager::show(QByteArray& output, QString* error)
{
    return systemctl({QStringLiteral("show"), m_setup.UnitName(), QStringLiteral("--property=LoadState"),
                      QStringLiteral("--property=ActiveState"), QStringLiteral("--property=StatusText")},
                     error, &output);
}

QString TSystemdServiceManager::StatusFromShow(const QByteArray& output)
{
    const QByteArray load = showValue(output, "LoadState");
    // An empty LoadState means the property was missing; it and these load states count as no
    // service, the same text IsInstalled and Probe compare against.
    if (load.isEmpty() || load == "not-found" || load == "error" || load == "bad-setting" || load == "masked")
        return ServiceQueryErrorText();
    const QByteArray active = showValue(output, "ActiveState");
    if (active == "active") {
        // systemd has no paused state; the engine tells it through its status text.
        const int state = ServiceStateFromText(QString::fromUtf8(showValue(output, "StatusText")));
        // Only these states reported by the engine replace Running; any other status text,
        // including an empty one, reads as Running.
        if (state == int(TServiceState::Paused) || state == int(TServiceState::PausePending) ||
            state == int(TServiceState::ContinuePending) || state == int(TServiceState::StopPending))
            return ServiceStateText(state);
        return ServiceStateText(TServiceState::Running);
    }
    if (active == "activating")
        return ServiceStateText(TServiceState::StartPending);
    if (active == "deactivating")
        return ServiceStateText(TServiceState::StopPending);
    // A failed unit reads as Stopped, like an inactive one; any other state, such as "reloading",
    // gives the unknown text.
    if (active == "inactive" || active == "failed")
        return ServiceStateText(TServiceState::Stopped);
    return ServiceUnknownText();
}

bool TSystemdServiceManager::IsInstalled()
{
    // A failed systemctl call also counts as not installed here; only Probe tells the two apart.
    return StatusText() != ServiceQueryErrorText();
}

TServiceManager::Presence TSystemdServiceManager::Probe(QString* error)
{
    QByteArray output;
    if (!show(output, error))
        return Presence::ManagerFailed;
    // systemctl itself failing gives ManagerFailed; a unit it cannot load gives Missing.
    return StatusFromShow(output) == ServiceQueryErrorText() ? Presence::Missing : Presence::Installed;
}

QString TSystemdServiceManager::StatusText()
{
    QByteArray output;
    if (!show(output, nullptr))
        return ServiceQueryErrorText();
    return StatusFromShow(output);
}

bool TSystemdServiceManager::Start(QString* error)
{
    // With --no-block the call returns once the job is queued, so success does not mean the engine
    // runs; StatusText shows how it went.
    return systemctl({QStringLiteral("start"), QStringLiteral("--no-block"), m_setup.UnitName()}, error);
}

bool TSystemdServiceManager::Stop(QString* error)
{
    return systemctl({QStringLiteral("stop"), QStringLiteral("--no-block"), m_setup.UnitName()}, error);
}

bool TSystemdServiceManager::Pause(QString* error)
{
    // --kill-whom=main signals only the unit's main process, not the other processes in its group.
    return systemctl({QStringLiteral("kill"), QStringLiteral("--kill-whom=main"),
                      QStringLiteral("--signal=SIGUSR1"), m_setup.UnitName()},
                     error);
}

bool TSystemdServiceManager::Continue(QString* error)
{
    return systemctl({QStringLiteral("kill"), QStringLiteral("--kill-whom=main"),
                      QStringLiteral("--signal=SIGUSR2"), m_setup.UnitName()},
                     error);
}

bool TSystemdServiceManager::Install(QString* error)
{
    // A package's unit for this folder is enabled as it is: a unit of our own in unitDir would hide it,
    // and with it the package's updates of the unit.
    if (!QFile::exists(m_setup.UnitPath()) && !m_setup.PackagedUnitPath().isEmpty())
        return systemctl({QStringLiteral("enable"), m_setup.UnitName()}, error);
    // The reload must come before enabling, or systemd would not yet know the new file. The chain
    // stops at the first failure. Enabling does not start the engine.
    return WriteUnitFile(m_setup, error) && systemctl({QStringLiteral("daemon-reload")}, error) &&
           systemctl({QStringLiteral("enable"), m_setup.UnitName()}, error);
}

QString TSystemdServiceManager::InstalledPath() const
{
    // The packaged path applies only when no unit of our own exists, the same choice Install
    // makes.
    const QString packaged = QFile::exists(m_setup.UnitPath()) ? QString() : m_setup.PackagedUnitPath();
    return packaged.isEmpty() ? m_setup.UnitPath() : packaged;
}

bool TSystemdServiceManager::Uninstall(QString* error)
{
    // Without a unit of our own there is nothing this code may remove; a packaged unit is left to
    // the package manager.
    if (!QFile::exists(m_setup.UnitPath())) {
        const QString packaged = m_setup.PackagedUnitPath();
        SetError(error, packaged.isEmpty()
                            ? QStringLiteral("服务未安装: ") + m_setup.UnitPath()
                            : QStringLiteral("服务由软件包安装, 请用软件包管理器卸载: ") + packaged);
        return false;
    }
    // Stopped and disabled at once: a unit removed under a running engine would leave nothing to stop it.
    // Disabling fails harmlessly for a unit that was never enabled; the file goes in any case.
    systemctl({QStringLiteral("disable"), QStringLiteral("--now"), m_setup.UnitName()}, nullptr);
    if (!QFile::remove(m_setup.UnitPath())) {
        SetError(error, QStringLiteral("无法删除 ") + m_setup.UnitPath());
        return false;
    }
    // The reload makes systemd drop the unit it had loaded from the removed file.
    return systemctl({QStringLiteral("daemon-reload")}, error);
}
