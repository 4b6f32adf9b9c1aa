#pragma once
// The address of the setting MetricsAddr, where the engine serves its metrics.

#include <QString>

#include <optional>

// "HOST:PORT" with HOST an IPv4 address, "localhost" or an IPv6 address in brackets; "PORT" or ":PORT"
// alone is the loopback address 127.0.0.1, so that an address other than the machine's own is only
// ever served when it is written out. PORT 0 takes a free port.
struct TMetricsAddress
{
    QString host; // numeric: "127.0.0.1", "::1", "0.0.0.0"
    int port = 0;

    // The listening address as the HTTP server takes it: "127.0.0.1:9612", "[::1]:9612".
    QString BindText() const;
    // Whether only this machine can reach it.
    bool IsLoopback() const;

    // The address of `text`, or nothing with the reason in `error` when it cannot be read.
    static std::optional<TMetricsAddress> Parse(const QString& text, QString* error = nullptr);
};
