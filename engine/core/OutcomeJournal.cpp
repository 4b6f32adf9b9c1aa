#include "OutcomeJournal.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <unistd.h>

// One line per event: "P seq kind flag ids base64(status) check" for a recorded outcome, where check is
// the CRC-16 of the text before it in hexadecimal, and "D seq" when it was applied. When no outcome is
// pending the file is emptied. A write that failed part-way leaves a line without its end: the next
// event starts on a line of its own, and the torn line is reported when the journal is read.

namespace {

QByteArray checkOf(const QByteArray& text)
{
    return QByteArray::number(qChecksum(text), 16);
}

} // namespace

TOutcomeJournal::TOutcomeJournal(QString path) : m_path(std::move(path))
{
    QDir().mkpath(QFileInfo(m_path).absolutePath());
    for (const Outcome& o : load(&m_torn)) {
        m_nextSeq = std::max(m_nextSeq, o.seq + 1);
        m_pending.insert(o.seq);
    }
}

bool TOutcomeJournal::append(const QByteArray& line, bool sync)
{
    const int fd =
        ::open(QFile::encodeName(m_path).constData(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    // After a write that stopped part-way the file does not end with a line end (the file is opened for
    // reading too, to see its last byte): start a fresh line, so that this event is not glued to the torn
    // one.
    QByteArray data = line + '\n';
    const off_t size = ::lseek(fd, 0, SEEK_END);
    char last = '\n';
    if (size > 0 && ::pread(fd, &last, 1, size - 1) == 1 && last != '\n')
        data.prepend('\n');
    bool ok = ::write(fd, data.constData(), static_cast<size_t>(data.size())) == data.size();
    if (ok && sync)
        ok = ::fdatasync(fd) == 0;
    return ::close(fd) == 0 && ok;
}

bool TOutcomeJournal::Record(Outcome& outcome)
{
    outcome.seq = m_nextSeq++;
    const QByteArray text = "P " + QByteArray::number(outcome.seq) + ' ' + QByteArray::number(outcome.kind) +
                            ' ' + outcome.flag.toLatin1() + ' ' + outcome.ids.toLatin1() + ' ' +
                            outcome.status.toUtf8().toBase64();
    if (!append(text + ' ' + checkOf(text), true))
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

bool TOutcomeJournal::Writable()
{
    // An empty line: nothing to the reader, but it must reach the disk.
    return append({}, true);
}

QList<TOutcomeJournal::Outcome> TOutcomeJournal::load(QList<QByteArray>* torn) const
{
    QList<Outcome> pending;
    QFile f(m_path);
    if (!f.open(QIODevice::ReadOnly))
        return pending;
    const QList<QByteArray> lines = f.readAll().split('\n');
    for (const QByteArray& line : lines) {
        const QList<QByteArray> parts = line.split(' ');
        // A recorded outcome whose check fails is torn (the journals of earlier versions carry none).
        const bool checked = parts.size() == 7 && checkOf(line.left(line.lastIndexOf(' '))) == parts[6];
        if (parts[0] == "P" && (parts.size() == 6 || checked)) {
            Outcome o;
            o.seq = parts[1].toLongLong();
            o.kind = parts[2].toInt();
            o.flag = QString::fromLatin1(parts[3]);
            o.ids = QString::fromLatin1(parts[4]);
            o.status = QString::fromUtf8(QByteArray::fromBase64(parts[5]));
            pending.append(o);
        } else if (parts.size() == 2 && parts[0] == "D") {
            bool number = false;
            const qint64 seq = parts[1].toLongLong(&number);
            if (number)
                pending.removeIf([seq](const Outcome& o) { return o.seq == seq; });
            else if (torn)
                torn->append(line);
        } else if (!line.isEmpty() && torn) {
            // A write that stopped part-way (a crash, a full disk): reported, never passed over in silence.
            torn->append(line);
        }
    }
    return pending;
}

QList<TOutcomeJournal::Outcome> TOutcomeJournal::Pending() const
{
    if (m_pending.isEmpty())
        return {};
    return load(nullptr);
}
