#include "DailyLog.h"

#include "AnsiCodec.h"
#include "Global.h"

#include <QFile>

#include <atomic>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace {

std::atomic<bool> echoToStderr{false};

void appendLine(const QString& path, const QByteArray& line)
{
    const QByteArray name = QFile::encodeName(path);
    // The log holds customers' numbers: readable by the owner and the group only.
    const int fd = ::open(name.constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0640);
    if (fd < 0)
        return;
    qsizetype done = 0;
    while (done < line.size()) {
        const ssize_t n = ::write(fd, line.constData() + done, static_cast<size_t>(line.size() - done));
        if (n <= 0)
            break;
        done += n;
    }
    ::close(fd);
}

} // namespace

QString LogDayName(const QDate& date)
{
    return QString::number(date.month()) + QLatin1Char('-') + QString::number(date.day());
}

QString LogFilePath(const QString& appPath, const QDate& date)
{
    return appPath + QStringLiteral("Log/") + LogDayName(date) + QStringLiteral(".txt");
}

QString FormatLogLine(const QTime& time, const QString& text)
{
    return QString::number(time.hour()) + QLatin1Char(':') + QString::number(time.minute()) +
           QLatin1Char(':') + QString::number(time.second()) + QLatin1Char(' ') + text;
}

void WriteLog(const QString& text)
{
    WriteLogAt(QDateTime::currentDateTime(), text);
}

void WriteLogAt(const QDateTime& when, const QString& text)
{
    TGlobal* g = Global;
    if (!g)
        return;
    const QString path = LogFilePath(g->AppPath, when.date());
    // The line is fully built before the file is opened.
    const QByteArray line = ToAnsi(FormatLogLine(when.time(), text)) + "\r\n";
    std::lock_guard guard(g->CS);
    appendLine(path, line);
    if (echoToStderr) {
        const QByteArray local = FormatLogLine(when.time(), text).toUtf8() + '\n';
        std::fwrite(local.constData(), 1, static_cast<size_t>(local.size()), stderr);
    }
}

void SetLogEcho(bool on)
{
    echoToStderr = on;
}
