#pragma once
// The engine's metrics served for Prometheus over HTTP on the address of the setting MetricsAddr.

#include <QString>

#include <memory>

namespace prometheus {
class Exposer;
}
class TEngineMetrics;

class TMetricsServer
{
public:
    // Serves `metrics` at /metrics of `address`; an empty address serves nothing. An address that cannot
    // be read or listened on is one log line, and the engine runs on without metrics.
    TMetricsServer(const QString& address, const std::shared_ptr<TEngineMetrics>& metrics);
    ~TMetricsServer();
    TMetricsServer(const TMetricsServer&) = delete;
    TMetricsServer& operator=(const TMetricsServer&) = delete;

    // "http://127.0.0.1:9612/metrics" (the port it listens on, also when 0 was asked for), or empty.
    const QString& Url() const { return m_url; }

private:
    std::unique_ptr<prometheus::Exposer> m_exposer;
    QString m_url;
};
