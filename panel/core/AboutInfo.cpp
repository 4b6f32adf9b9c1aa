/*
 * Gathers the host name, IPv4 address, CPU speed and memory size, then formats them as labeled
 * lines for an about box. Text from an optional info.txt in the application directory follows the
 * labeled lines. `InfoFileLines` picks the text encoding from a byte order mark, and falls back to
 * the ANSI codec when there is none.
 */
#include "AboutInfo.h"

#include "AnsiCodec.h"

#include <QElapsedTimer>
#include <QFile>
#include <QStringDecoder>

#include <optional>

#include <arpa/inet.h>
#include <netdb.h>
#include <sys/sysinfo.h>
#include <unistd.h>

#if defined(__x86_64__) || defined(__i386__)
#include <x86intrin.h>
#endif

THostAddress ResolveHost(const QByteArray& hostName)
{
    THostAddress result;
    if (hostName.isEmpty())
        return result;
    addrinfo hints{};
    // Only IPv4 is asked for, and only the first result is used.
    hints.ai_family = AF_INET;
    hints.ai_flags = AI_CANONNAME;
    addrinfo* list = nullptr;
    if (::getaddrinfo(hostName.constData(), nullptr, &hints, &list) != 0 || !list)
        return result;
    // Falls back to the given name when no canonical name comes back.
    result.name = QString::fromLocal8Bit(list->ai_canonname ? list->ai_canonname : hostName.constData());
    char text[INET_ADDRSTRLEN] = {};
    const auto* address = reinterpret_cast<const sockaddr_in*>(list->ai_addr);
    if (::inet_ntop(AF_INET, &address->sin_addr, text, sizeof text))
        result.address = QString::fromLatin1(text);
    ::freeaddrinfo(list);
    return result;
}

THostAddress GetHostNameAndIP()
{
    char name[256] = {};
    // One byte is kept back so the name stays NUL-terminated even if it is cut short.
    if (::gethostname(name, sizeof name - 1) != 0)
        return {};
    return ResolveHost(QByteArray(name));
}

double MeasureCpuMHz()
{
#if defined(__x86_64__) || defined(__i386__)
    // The cycle counter over one second of the monotonic clock.
    QElapsedTimer clock;
    clock.start();
    const unsigned long long c1 = __rdtsc();
    // Busy-waits for a full second; cycles over elapsed microseconds is MHz: 3e9 cycles over 1e6
    // µs gives 3000.
    while (clock.nsecsElapsed() < 1000000000LL) {
    }
    const unsigned long long c2 = __rdtsc();
    return static_cast<double>(c2 - c1) / (static_cast<double>(clock.nsecsElapsed()) / 1000.0);
#else
    // Without a cycle counter the kernel's figure stands in.
    QFile cpuinfo(QStringLiteral("/proc/cpuinfo"));
    if (!cpuinfo.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : cpuinfo.readAll().split('\n'))
        if (line.startsWith("cpu MHz"))
            return line.mid(line.indexOf(':') + 1).trimmed().toDouble();
    return 0;
#endif
}

qint64 PhysicalMemoryMiB()
{
    struct sysinfo info
    {
    };
    if (::sysinfo(&info) != 0)
        return 0;
    // Widened before multiplying so that a large `totalram` times `mem_unit` cannot overflow; 8
    // GiB gives 8192.
    return static_cast<qint64>(static_cast<unsigned long long>(info.totalram) * info.mem_unit / 1048576ULL);
}

QStringList InfoFileLines(const QByteArray& data)
{
    QString text;
    std::optional<QStringConverter::Encoding> marked;
    if (data.startsWith("\xEF\xBB\xBF"))
        marked = QStringConverter::Utf8;
    else if (data.startsWith("\xFF\xFE"))
        marked = QStringConverter::Utf16LE;
    else if (data.startsWith("\xFE\xFF"))
        marked = QStringConverter::Utf16BE;
    if (marked) {
        QStringDecoder decoder(*marked); // drops the mark
        text = decoder(data);
    } else {
        text = FromAnsi(data);
    }
    // CRLF endings become LF first, so "a\r\nb\r\n" splits into "a", "b" and a trailing empty
    // string.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    QStringList lines = text.split(QLatin1Char('\n'));
    // A last line end closes the last line; it does not open another.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

QStringList AboutLines(const QString& version, const THostAddress& host, double cpuMHz, qint64 memoryMiB,
                       const QString& appPath, QString* error)
{
    QStringList lines{
        QStringLiteral("版本号") + version,
        QStringLiteral("机器名称  ") + host.name + QStringLiteral("   IP:") + host.address,
        QStringLiteral("CPU：") + QString::number(static_cast<qint64>(cpuMHz)) + QLatin1Char('M'),
        QStringLiteral("物理内存") + QString::number(memoryMiB) + QLatin1Char('M'),
    };
    // The path is joined without a separator, so `appPath` has to end with one.
    QFile info(appPath + QStringLiteral("info.txt"));
    // A missing file is not an error: the four labeled lines come back alone.
    if (!info.exists())
        return lines;
    if (!info.open(QIODevice::ReadOnly)) {
        if (error)
            *error = info.errorString();
        return lines;
    }
    // A row of 37 asterisks separates the labeled lines from the file's text.
    lines << QString(37, QLatin1Char('*'));
    lines << InfoFileLines(info.readAll());
    return lines;
}
