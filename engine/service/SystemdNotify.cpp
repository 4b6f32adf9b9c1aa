/*
 * Sends readiness, status and stopping messages to systemd through sd_notify, only when
 * NOTIFY_SOCKET was set at construction; the status text is sent as UTF-8.
 */
#include "SystemdNotify.h"

#include <systemd/sd-daemon.h>

TSystemdNotify::TSystemdNotify() : m_active(!qEnvironmentVariableIsEmpty("NOTIFY_SOCKET")) {}

void TSystemdNotify::Ready(const QString& status)
{
    send("READY=1\nSTATUS=" + status.toUtf8());
}

void TSystemdNotify::Status(const QString& status)
{
    send("STATUS=" + status.toUtf8());
}

void TSystemdNotify::Stopping(const QString& status)
{
    send("STOPPING=1\nSTATUS=" + status.toUtf8());
}

void TSystemdNotify::send(const QByteArray& message)
{
    if (m_active)
        sd_notify(0, message.constData());
}
