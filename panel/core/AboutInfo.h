#pragma once
// What the about box shows: the version, the machine (host name and IPv4 address, processor clock,
// physical memory) and the installation's info.txt.

#include <QByteArray>
#include <QString>
#include <QStringList>

struct THostAddress
{
    QString name;    // empty when it cannot be resolved
    QString address; // the first IPv4 address, dotted; empty when there is none
};

// The machine's host name resolved, and its first IPv4 address.
THostAddress GetHostNameAndIP();
// `hostName` resolved (an empty name resolves to nothing).
THostAddress ResolveHost(const QByteArray& hostName);
// The processor clock in MHz, measured over one second (the calling thread waits that long); 0 when the
// machine offers no cycle counter and reports no clock.
double MeasureCpuMHz();
// The physical memory in MiB, rounded down; 0 when unknown.
qint64 PhysicalMemoryMiB();

// The lines of an info.txt: a UTF-8 or UTF-16 byte-order mark is honoured, otherwise the configured code
// page decodes it.
QStringList InfoFileLines(const QByteArray& data);

// The about box's text lines: the version line, the machine lines, then, when `appPath` + "info.txt"
// exists, 37 asterisks and its lines. `error` receives why an existing info.txt could not be read.
QStringList AboutLines(const QString& version, const THostAddress& host, double cpuMHz, qint64 memoryMiB,
                       const QString& appPath, QString* error = nullptr);
