/*
 * Stores the engine's pid and state as "pid=N" and "state=N" lines in run/<service>.state. Writes
 * replace the file in one step through QSaveFile, and reads parse it loosely.
 */
#include "ServiceStateFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

QString RuntimeFolder(const QString& appPath)
{
    const QString folder = appPath + QStringLiteral("run/");
    // The result of mkpath is ignored, so a failure only shows when something is later written
    // into the folder.
    QDir().mkpath(folder);
    return folder;
}

TServiceStateFile::TServiceStateFile(const QString& appPath, const QString& serviceName)
    : m_path(appPath + QStringLiteral("run/") + serviceName + QStringLiteral(".state"))
{
}

bool TServiceStateFile::Write(qint64 pid, TServiceState state) const
{
    // Creating run/ here lets the first write succeed in a fresh program folder.
    QDir().mkpath(QFileInfo(m_path).absolutePath());
    QSaveFile file(m_path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write("pid=" + QByteArray::number(pid) + "\nstate=" + QByteArray::number(static_cast<int>(state)) +
               '\n');
    return file.commit();
}

std::optional<TServiceStateRecord> TServiceStateFile::Read() const
{
    QFile file(m_path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    TServiceStateRecord record;
    bool havePid = false;
    bool haveState = false;
    // Only the first 4096 bytes are parsed. Lines without "=" are skipped, and a repeated key
    // keeps its last value.
    const QList<QByteArray> lines = file.read(4096).split('\n');
    for (const QByteArray& line : lines) {
        const qsizetype eq = line.indexOf('=');
        if (eq < 0)
            continue;
        const QByteArray key = line.left(eq).trimmed();
        const QByteArray value = line.mid(eq + 1).trimmed();
        if (key == "pid")
            record.pid = value.toLongLong(&havePid);
        else if (key == "state")
            record.state = value.toInt(&haveState);
    }
    // A missing, non-numeric or non-positive pid makes the whole record absent, as if the file
    // were missing.
    if (!havePid || record.pid <= 0)
        return std::nullopt;
    // For "state=abc", toInt fails and the state becomes 0, which ServiceStateText turns into the
    // unknown text.
    if (!haveState)
        record.state = 0;
    return record;
}
