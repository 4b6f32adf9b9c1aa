#include "MetricsAddress.h"

#include <arpa/inet.h>

namespace {

bool isIpv4(const QString& host)
{
    in_addr address{};
    return ::inet_pton(AF_INET, host.toLatin1().constData(), &address) == 1;
}

bool isIpv6(const QString& host)
{
    in6_addr address{};
    return ::inet_pton(AF_INET6, host.toLatin1().constData(), &address) == 1;
}

} // namespace

QString TMetricsAddress::BindText() const
{
    // A host holding a colon is IPv6 and gets brackets so the port's colon stays apart: host "::1"
    // with port 9612 gives "[::1]:9612".
    const QString shown = host.contains(QLatin1Char(':')) ? QLatin1Char('[') + host + QLatin1Char(']') : host;
    return shown + QLatin1Char(':') + QString::number(port);
}

bool TMetricsAddress::IsLoopback() const
{
    return host.startsWith(QLatin1String("127.")) || host == QLatin1String("::1");
}

std::optional<TMetricsAddress> TMetricsAddress::Parse(const QString& text, QString* error)
{
    const auto fail = [&](const char* why) -> std::optional<TMetricsAddress> {
        if (error)
            *error = QString::fromUtf8(why);
        return std::nullopt;
    };
    const QString t = text.trimmed();
    QString host;
    QString port = t;
    if (t.startsWith(QLatin1Char('['))) {
        const qsizetype close = t.indexOf(QLatin1String("]:"));
        if (close < 0)
            return fail("IPv6 地址应写作 [地址]:端口");
        host = t.mid(1, close - 1);
        port = t.mid(close + 2);
        if (!isIpv6(host))
            return fail("不是 IPv6 地址");
    } else if (const qsizetype colon = t.lastIndexOf(QLatin1Char(':')); colon >= 0) {
        host = t.left(colon);
        port = t.mid(colon + 1);
        // A colon left in the host after splitting on the last one means an IPv6 address written
        // without brackets.
        if (host.contains(QLatin1Char(':')))
            return fail("IPv6 地址应写作 [地址]:端口");
        // Cleared so that the step below turns it into 127.0.0.1.
        if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
            host.clear();
        else if (!host.isEmpty() && !isIpv4(host))
            return fail("主机应为 IP 地址或 localhost");
    }
    if (host.isEmpty())
        host = QStringLiteral("127.0.0.1");
    bool ok = false;
    const int number = port.toInt(&ok);
    if (!ok || number < 0 || number > 65535 || port.startsWith(QLatin1Char('+')))
        return fail("端口应为 0-65535 的数字");
    TMetricsAddress address;
    address.host = host;
    address.port = number;
    return address;
}
