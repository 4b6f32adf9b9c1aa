/*
 * Starts a Prometheus exposer for the engine's metrics on a parsed address and records the URL it
 * is scraped at. Each failure leaves m_url empty and m_exposer null, so an empty Url() means
 * nothing is served.
 */
#include "MetricsServer.h"

#include "DailyLog.h"
#include "EngineMetrics.h"
#include "MetricsAddress.h"

#include <prometheus/exposer.h>

TMetricsServer::TMetricsServer(const QString& address, const std::shared_ptr<TEngineMetrics>& metrics)
{
    // Whitespace alone counts as no address and returns without a log line.
    if (address.trimmed().isEmpty())
        return;
    QString why;
    std::optional<TMetricsAddress> parsed = TMetricsAddress::Parse(address, &why);
    if (!parsed) {
        WriteLog(QStringLiteral("指标地址无法识别,不提供指标:") + address + QLatin1Char(' ') + why);
        return;
    }
    try {
        // One thread answers the scrapes: they only read the registry.
        m_exposer = std::make_unique<prometheus::Exposer>(parsed->BindText().toStdString(), 1);
        m_exposer->RegisterCollectable(metrics);
        // Port 0 lets the system pick a free port; the one actually bound replaces it so the URL
        // is usable.
        const std::vector<int> ports = m_exposer->GetListeningPorts();
        if (!ports.empty())
            parsed->port = ports.front();
    } catch (const std::exception& e) {
        m_exposer.reset();
        WriteLog(QStringLiteral("指标服务无法启动,不提供指标:") + parsed->BindText() + QLatin1Char(' ') +
                 QString::fromLocal8Bit(e.what()));
        return;
    }
    m_url = QStringLiteral("http://") + parsed->BindText() + QStringLiteral("/metrics");
    WriteLog(QStringLiteral("指标服务已启动:") + m_url);
}

// Defined here, where prometheus::Exposer is complete, so the unique_ptr can delete it.
TMetricsServer::~TMetricsServer() = default;
