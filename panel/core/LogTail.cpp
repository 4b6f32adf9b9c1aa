/*
 * Reads the end of a daily log, both for the log view and for its last line.
 */
#include "LogTail.h"

#include "AnsiCodec.h"

#include <QFile>

std::optional<QString> ReadLogTail(const QString& path, qint64 maxBytes)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const qint64 size = file.size();
    // A file longer than maxBytes is read from size minus maxBytes: a 5000-byte file with the
    // default 1000 starts at byte 4000.
    if (size > maxBytes && !file.seek(size - maxBytes))
        return std::nullopt;
    QByteArray bytes = file.read(maxBytes);
    if (file.error() != QFileDevice::NoError)
        return std::nullopt;
    const qsizetype zero = bytes.indexOf('\0');
    if (zero >= 0)
        bytes.truncate(zero);
    return FromAnsi(bytes);
}

QString LastLogLine(const QString& path)
{
    // Log lines are short; a few kilobytes from the end always hold the last one whole.
    const auto tail = ReadLogTail(path, 8192);
    if (!tail)
        return {};
    QStringList lines = tail->split(QLatin1Char('\n'));
    // Trailing blank lines, such as the empty piece after a final newline, are skipped.
    while (!lines.isEmpty()) {
        const QString line = lines.takeLast().trimmed();
        if (!line.isEmpty())
            return line;
    }
    return {};
}
