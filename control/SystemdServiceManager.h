#pragma once
// The service under systemd: every operation is a systemctl command on the unit QVService.service.

#include "ServiceManager.h"

#include <QByteArray>
#include <QStringList>

#include <functional>

class TSystemdServiceManager : public TServiceManager
{
public:
    // Runs a program with arguments and returns its exit status (-1 when it cannot run); standard
    // output goes to `output` when given, and when the program fails, what it said on standard error
    // instead (or why it could not run).
    using TCommandRunner = std::function<int(const QStringList& command, QByteArray* output)>;

    explicit TSystemdServiceManager(TServiceSetup setup, TCommandRunner runner = {});

    QString BackendName() const override { return QStringLiteral("systemd"); }
    bool IsInstalled() override;
    Presence Probe(QString* error = nullptr) override;
    QString StatusText() override;
    bool Start(QString* error = nullptr) override;
    bool Stop(QString* error = nullptr) override;
    bool Pause(QString* error = nullptr) override;
    bool Continue(QString* error = nullptr) override;
    bool Install(QString* error = nullptr) override;
    bool Uninstall(QString* error = nullptr) override;
    // The unit file in unitDir, or the package's unit for this folder when only that exists.
    QString InstalledPath() const override;

    // The status text of `systemctl show` output (LoadState, ActiveState, StatusText).
    static QString StatusFromShow(const QByteArray& output);
    static int RunCommand(const QStringList& command, QByteArray* output);

private:
    bool systemctl(const QStringList& arguments, QString* error, QByteArray* output = nullptr);
    // `systemctl show` of the unit; false with the reason when systemctl failed.
    bool show(QByteArray& output, QString* error);

    TCommandRunner m_run;
};
