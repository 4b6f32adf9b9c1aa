#include "OutcomeJournal.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <unistd.h>

// One line per event: "P seq kind flag ids base64(status)" for a recorded outcome, "D seq" when it was
// applied. When no outcome is pending the file is emptied.

TOutcomeJournal::TOutcomeJournal(QString path) : m_path(std::move(path))
{
    QDir().mkpath(QFileInfo(m_path).absolutePath());
    for (const Outcome& o : load()) {
        m_nextSeq = std::max(m_nextSeq, o.seq + 1);
        m_pending.insert(o.seq);
    }
}

bool TOutcomeJournal::append(const QByteArray& line, bool sync)
{
    const int fd =
        ::open(QFile::encodeName(m_path).constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    const QByteArray data = line + '\n';
    bool ok = ::write(fd, data.constData(), static_cast<size_t>(data.size())) == data.size();
    if (ok && sync)
        ok = ::fdatasync(fd) == 0;
    return ::close(fd) == 0 && ok;
}

bool TOutcomeJournal::Record(Outcome& outcome)
{
    outcome.seq = m_nextSeq++;
    const QByteArray line = "P " + QByteArray::number(outcome.seq) + ' ' + QByteArray::number(outcome.kind) +
                            ' ' + outcome.flag.toLatin1() + ' ' + outcome.ids.toLatin1() + ' ' +
                            outcome.status.toUtf8().toBase64();
    if (!append(line, true))
        return false;
    m_pending.insert(outcome.seq);
    return true;
}

void TOutcomeJournal::Done(const Outcome& outcome)
{
    append("D " + QByteArray::number(outcome.seq), false);
    m_pending.remove(outcome.seq);
    // Nothing pending: start the file afresh now and then, so that it does not grow without end.
    if (m_pending.isEmpty() && QFileInfo(m_path).size() > 64 * 1024)
        ::truncate(QFile::encodeName(m_path).constData(), 0);
}

QList<TOutcomeJournal::Outcome> TOutcomeJournal::load() const
{
    QList<Outcome> pending;
    QFile f(m_path);
    if (!f.open(QIODevice::ReadOnly))
        return pending;
    const QList<QByteArray> lines = f.readAll().split('\n');
    for (const QByteArray& line : lines) {
        const QList<QByteArray> parts = line.split(' ');
        if (parts.size() == 6 && parts[0] == "P") {
            Outcome o;
            o.seq = parts[1].toLongLong();
            o.kind = parts[2].toInt();
            o.flag = QString::fromLatin1(parts[3]);
            o.ids = QString::fromLatin1(parts[4]);
            o.status = QString::fromUtf8(QByteArray::fromBase64(parts[5]));
            pending.append(o);
        } else if (parts.size() == 2 && parts[0] == "D") {
            const qint64 seq = parts[1].toLongLong();
            pending.removeIf([seq](const Outcome& o) { return o.seq == seq; });
        }
        // Anything else is a torn last line of a crash: its outcome was never acted on.
    }
    return pending;
}

QList<TOutcomeJournal::Outcome> TOutcomeJournal::Pending() const
{
    if (m_pending.isEmpty())
        return {};
    return load();
}
