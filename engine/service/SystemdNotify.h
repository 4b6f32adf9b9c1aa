#pragma once
// Readiness and status for systemd (sd_notify); does nothing when the engine was not started by
// systemd (NOTIFY_SOCKET unset).

#include <QString>

class TSystemdNotify
{
public:
    TSystemdNotify();

    void Ready(const QString& status);
    void Status(const QString& status);
    void Stopping(const QString& status);

private:
    void send(const QByteArray& message);

    bool m_active = false;
};
