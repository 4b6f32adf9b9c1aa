#include "DailyLog.h"

#include "AnsiCodec.h"
#include "Global.h"

#include <QFile>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <mutex>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::atomic<bool> echoToStderr{false};

// How often the writer looks up its file by name, to follow a file renamed or replaced underneath.
constexpr auto NameCheckInterval = std::chrono::seconds(1);

// The file of the day last written, kept open for the next lines. Every thread of the process shares
// it; the log lock orders the lines, the own mutex guards the state when two settings objects coexist.
struct TOpenDay
{
    std::mutex lock;
    QString path;
    int fd = -1;
    dev_t dev = 0;
    ino_t ino = 0;
    std::chrono::steady_clock::time_point nameChecked;

    void forget(bool closeIt)
    {
        if (fd >= 0 && closeIt)
            ::close(fd);
        fd = -1;
        path.clear();
    }

    // False when the open file is no longer the day's file: removed (no links left), replaced or
    // renamed (the name leads elsewhere), or the descriptor taken over by another file after someone
    // closed it underneath.
    bool stillTheFile(const QString& dayPath)
    {
        struct stat st
        {
        };
        if (::fstat(fd, &st) != 0 || st.st_dev != dev || st.st_ino != ino) {
            forget(false);
            return false;
        }
        if (st.st_nlink == 0) {
            forget(true);
            return false;
        }
        const auto now = std::chrono::steady_clock::now();
        if (now - nameChecked < NameCheckInterval)
            return true;
        nameChecked = now;
        if (::stat(QFile::encodeName(dayPath).constData(), &st) != 0 || st.st_dev != dev ||
            st.st_ino != ino) {
            forget(true);
            return false;
        }
        return true;
    }

    // Opens the day's file for appending. A new file gets owner and group read and write whatever the
    // umask, so that the service's user and the desktop users of its group can all append to it; a file
    // already there keeps its mode.
    bool open(const QString& dayPath)
    {
        const QByteArray name = QFile::encodeName(dayPath);
        for (int attempt = 0; attempt < 3; ++attempt) {
            int f = ::open(name.constData(), O_WRONLY | O_APPEND | O_CREAT | O_EXCL | O_CLOEXEC, 0660);
            if (f >= 0) {
                (void)::fchmod(f, 0660);
            } else if (errno == EEXIST) {
                f = ::open(name.constData(), O_WRONLY | O_APPEND | O_CLOEXEC);
                if (f < 0 && errno == ENOENT)
                    continue; // removed between the two calls: create it again
            }
            if (f < 0)
                return false;
            struct stat st
            {
            };
            if (::fstat(f, &st) != 0 || !S_ISREG(st.st_mode)) {
                ::close(f);
                return false;
            }
            fd = f;
            dev = st.st_dev;
            ino = st.st_ino;
            path = dayPath;
            nameChecked = std::chrono::steady_clock::now();
            return true;
        }
        return false;
    }

    // One write() per line: with O_APPEND the kernel places each write whole at the end of the file, so
    // the lines of other threads and of other processes appending to the same file never interleave.
    void append(const QString& dayPath, const QByteArray& line)
    {
        std::lock_guard guard(lock);
        if (fd >= 0 && (path != dayPath || !stillTheFile(dayPath)))
            forget(true);
        if (fd < 0 && !open(dayPath))
            return;
        qsizetype done = 0;
        while (done < line.size()) {
            const ssize_t n = ::write(fd, line.constData() + done, static_cast<size_t>(line.size() - done));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                // A full disk or a failing file: the line is lost, the next one opens the file anew.
                forget(true);
                return;
            }
            done += n;
        }
    }
};

// Never destroyed: threads may still log while the process exits; the kernel closes the file.
TOpenDay& OpenDay()
{
    static TOpenDay* const day = new TOpenDay;
    return *day;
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
    OpenDay().append(path, line);
    if (echoToStderr) {
        const QByteArray local = FormatLogLine(when.time(), text).toUtf8() + '\n';
        std::fwrite(local.constData(), 1, static_cast<size_t>(local.size()), stderr);
    }
}

void SetLogEcho(bool on)
{
    echoToStderr = on;
}
