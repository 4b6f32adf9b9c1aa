#include "OutcomeJournal.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

// One line per record, each with the CRC-16 of the text before it in hexadecimal at its end:
//   "I seq kind ids check"                 the intent of a call
//   "I seq kind ids resends check"         the same for rows submitted again after unknown outcomes
//   "P seq kind flag ids base64(status) check"  its outcome (journals of earlier versions: no check)
//   "D seq"                                the outcome applied, or the call ended with nothing to apply
// When nothing is pending or open and the file has grown, it is emptied. A write that failed part-way
// leaves a line without its end: the next record starts on a line of its own, and the torn line is
// reported when the journal is read.

namespace {

QByteArray checkOf(const QByteArray& text)
{
    return QByteArray::number(qChecksum(text), 16);
}

bool checked(const QByteArray& line)
{
    const qsizetype blank = line.lastIndexOf(' ');
    return blank > 0 && checkOf(line.left(blank)) == line.mid(blank + 1);
}

// An outcome record of the earlier form (no check) is taken only when its status is whole: a record of
// today's form cut before its check would otherwise pass for one.
bool wholeLegacyStatus(const QByteArray& base64)
{
    return base64.size() % 4 == 0 &&
           QByteArray::fromBase64Encoding(base64, QByteArray::AbortOnBase64DecodingErrors).decodingStatus ==
               QByteArray::Base64DecodingStatus::Ok;
}

// The size from which an idle journal is emptied.
constexpr qint64 CompactSize = 256 * 1024;

} // namespace

TOutcomeJournal::TOutcomeJournal(QString path) : m_path(std::move(path))
{
    QDir().mkpath(QFileInfo(m_path).absolutePath());
    load();
}

TOutcomeJournal::~TOutcomeJournal()
{
    {
        std::unique_lock lock(m_lock);
        if (m_fd >= 0 && m_flushedGen < m_writtenGen)
            flush(lock, true);
        m_stopping = true;
    }
    m_flusherWake.notify_all();
    if (m_flusher.joinable())
        m_flusher.join();
    if (m_fd >= 0)
        ::close(m_fd);
}

void TOutcomeJournal::load()
{
    QFile f(m_path);
    if (!f.open(QIODevice::ReadOnly))
        return;
    const QByteArray data = f.readAll();
    m_freshLine = !data.isEmpty() && !data.endsWith('\n');
    QMap<qint64, Intent> open;
    qint64 last = 0;
    for (const QByteArray& line : data.split('\n')) {
        const QList<QByteArray> parts = line.split(' ');
        bool number = parts.size() >= 2;
        const qint64 seq = number ? parts[1].toLongLong(&number) : 0;
        if (number && parts[0] == "P" &&
            ((parts.size() == 6 && wholeLegacyStatus(parts[5])) || (parts.size() == 7 && checked(line)))) {
            Entry e;
            e.outcome.seq = seq;
            e.outcome.kind = parts[2].toInt();
            e.outcome.flag = QString::fromLatin1(parts[3]);
            e.outcome.ids = QString::fromLatin1(parts[4]);
            e.outcome.status = QString::fromUtf8(QByteArray::fromBase64(parts[5]));
            e.outcome.late = true;
            m_pending.insert(seq, e);
            open.remove(seq);
        } else if (number && parts[0] == "I" && (parts.size() == 5 || parts.size() == 6) && checked(line)) {
            open.insert(seq, Intent{seq, parts[2].toInt(), QString::fromLatin1(parts[3]),
                                    parts.size() == 6 ? parts[4].toInt() : 0});
        } else if (number && parts[0] == "D" && parts.size() == 2) {
            m_pending.remove(seq);
            open.remove(seq);
        } else if (!line.isEmpty()) {
            // A write that stopped part-way (a crash, a full disk): reported, never passed over in silence.
            m_torn.append(line);
            m_compactTorn = true;
            continue;
        } else {
            continue;
        }
        last = std::max(last, seq);
    }
    m_unknown = open.values();
    m_nextSeq = last + 1;
}

bool TOutcomeJournal::ensureOpen(std::unique_lock<std::mutex>& lock)
{
    if (m_fd >= 0) {
        // Still the file at the path? (It may have been removed or replaced while the engine ran.)
        struct stat held = {};
        struct stat named = {};
        if (::fstat(m_fd, &held) == 0 && ::stat(QFile::encodeName(m_path).constData(), &named) == 0 &&
            held.st_dev == named.st_dev && held.st_ino == named.st_ino)
            return true;
        // The flushing thread may be using the old descriptor.
        m_changed.wait(lock, [this] { return m_flusherState != FlusherState::Flushing; });
        ::close(m_fd);
        m_fd = -1;
    }
    const int fd =
        ::open(QFile::encodeName(m_path).constData(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    // A file that does not end with a line end was cut in a write: start a fresh line.
    const off_t size = ::lseek(fd, 0, SEEK_END);
    char last = '\n';
    if (size > 0 && ::pread(fd, &last, 1, size - 1) == 1 && last != '\n')
        m_freshLine = true;
    m_fd = fd;
    return true;
}

bool TOutcomeJournal::append(std::unique_lock<std::mutex>& lock, const QByteArray& line)
{
    if (m_fd < 0 && !ensureOpen(lock))
        return false;
    QByteArray data;
    data.reserve(line.size() + 2);
    if (m_freshLine)
        data += '\n';
    data += line;
    data += '\n';
    const ssize_t written = ::write(m_fd, data.constData(), static_cast<size_t>(data.size()));
    ++m_writtenGen;
    if (written != data.size()) {
        m_freshLine = written != 0 || m_freshLine;
        return false;
    }
    m_freshLine = false;
    return true;
}

bool TOutcomeJournal::flush(std::unique_lock<std::mutex>& lock, bool wait)
{
    if (m_fd < 0)
        return false;
    const quint64 goal = m_writtenGen;
    if (m_flushedGen >= goal)
        return true;
    if (!m_flusher.joinable())
        m_flusher = std::thread([this] { flusherLoop(); });
    const int errorsBefore = m_flushErrors;
    m_flushGoal = std::max(m_flushGoal, goal);
    if (!wait) {
        // A flusher gathering or flushing looks at the goal again by itself: only an idle one needs
        // waking.
        if (m_flusherState == FlusherState::Idle)
            m_flusherWake.notify_one();
        return true;
    }
    // Someone waits: the flusher stops gathering and flushes at once.
    ++m_waiters;
    m_flusherWake.notify_one();
    m_changed.wait(lock, [this, goal] { return m_flushedGen >= goal; });
    --m_waiters;
    return m_flushErrors == errorsBefore;
}

void TOutcomeJournal::flusherLoop()
{
    std::unique_lock lock(m_lock);
    for (;;) {
        m_flusherState = FlusherState::Idle;
        m_flusherWake.wait(lock, [this] { return m_stopping || m_flushGoal > m_flushedGen; });
        if (m_flushGoal <= m_flushedGen)
            return; // stopping, nothing left to flush
        // Records that follow within a moment share the flush, unless someone waits for it: a flush per
        // record would cost more than the calls themselves when the gateway answers fast.
        m_flusherState = FlusherState::Gathering;
        m_flusherWake.wait_for(lock, GatherTime, [this] { return m_waiters > 0 || m_stopping; });
        // Everything written so far is covered.
        const quint64 target = m_writtenGen;
        const int fd = m_fd;
        m_flusherState = FlusherState::Flushing;
        lock.unlock();
        const auto began = std::chrono::steady_clock::now();
        const bool ok = fd >= 0 && ::fdatasync(fd) == 0;
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - began;
        lock.lock();
        if (m_flushObserver)
            m_flushObserver(took.count());
        m_flusherState = FlusherState::Idle;
        if (!ok)
            ++m_flushErrors;
        m_flushedGen = std::max(m_flushedGen, target);
        m_changed.notify_all();
    }
}

void TOutcomeJournal::SetFlushObserver(std::function<void(double)> observer)
{
    std::lock_guard lock(m_lock);
    m_flushObserver = std::move(observer);
}

bool TOutcomeJournal::Intend(Intent& intent, bool durable)
{
    std::unique_lock lock(m_lock);
    intent.seq = m_nextSeq++;
    QByteArray text = "I " + QByteArray::number(intent.seq) + ' ' + QByteArray::number(intent.kind) + ' ' +
                      intent.ids.toLatin1();
    if (intent.resends > 0)
        text += ' ' + QByteArray::number(intent.resends);
    if (!append(lock, text + ' ' + checkOf(text)))
        return false;
    m_open.insert(intent.seq, intent.kind);
    return !durable || flush(lock, true);
}

void TOutcomeJournal::Close(qint64 seq)
{
    std::unique_lock lock(m_lock);
    append(lock, "D " + QByteArray::number(seq));
    m_open.remove(seq);
    compactIfIdle(lock);
}

bool TOutcomeJournal::Record(Outcome& outcome)
{
    std::unique_lock lock(m_lock);
    if (outcome.seq == 0)
        outcome.seq = m_nextSeq++;
    m_open.remove(outcome.seq);
    const QByteArray text = "P " + QByteArray::number(outcome.seq) + ' ' + QByteArray::number(outcome.kind) +
                            ' ' + outcome.flag.toLatin1() + ' ' + outcome.ids.toLatin1() + ' ' +
                            outcome.status.toUtf8().toBase64();
    if (!append(lock, text + ' ' + checkOf(text)))
        return false;
    m_pending.insert(outcome.seq, Entry{outcome, m_writtenGen, false});
    flush(lock, false);
    return true;
}

QList<TOutcomeJournal::Outcome> TOutcomeJournal::Ready(bool all, bool* flushFailed)
{
    std::unique_lock lock(m_lock);
    QList<Outcome> ready;
    if (!m_pending.isEmpty()) {
        if (all)
            flush(lock, true);
        for (Entry& e : m_pending) {
            if (e.gen > m_flushedGen)
                break; // in write order: the rest is later still
            Outcome o = e.outcome;
            o.late = o.late || e.handedOut;
            e.handedOut = true;
            ready.append(o);
        }
    }
    if (flushFailed)
        *flushFailed = m_flushErrors != m_reportedErrors;
    m_reportedErrors = m_flushErrors;
    return ready;
}

void TOutcomeJournal::Done(const QList<Outcome>& outcomes)
{
    if (outcomes.isEmpty())
        return;
    std::unique_lock lock(m_lock);
    // One write for all of them, each on its own line.
    QByteArray lines;
    for (const Outcome& o : outcomes) {
        if (!lines.isEmpty())
            lines += '\n';
        lines += "D " + QByteArray::number(o.seq);
        m_pending.remove(o.seq);
    }
    append(lock, lines);
    compactIfIdle(lock);
}

qsizetype TOutcomeJournal::PendingCount()
{
    std::unique_lock lock(m_lock);
    return m_pending.size();
}

bool TOutcomeJournal::HasPending(int kind)
{
    std::unique_lock lock(m_lock);
    return std::any_of(m_pending.cbegin(), m_pending.cend(),
                       [kind](const Entry& e) { return (e.outcome.kind == 1) == (kind == 1); });
}

void TOutcomeJournal::compactIfIdle(std::unique_lock<std::mutex>& lock)
{
    if (!m_pending.isEmpty() || !m_open.isEmpty() || !m_unknown.isEmpty() || m_fd < 0)
        return;
    struct stat st = {};
    if (::fstat(m_fd, &st) != 0 || (st.st_size < CompactSize && !m_compactTorn))
        return;
    // Nothing in the file is needed any more: it starts afresh, and the emptying reaches the disk, so
    // that old records never come back after a power failure with new ones among them.
    if (::ftruncate(m_fd, 0) == 0) {
        m_freshLine = false;
        ++m_writtenGen;
        if (flush(lock, true))
            m_compactTorn = false;
    }
}

void TOutcomeJournal::ClearUnknown()
{
    {
        std::unique_lock lock(m_lock);
        m_unknown.clear();
    }
    CompactIfIdle();
}

void TOutcomeJournal::CompactIfIdle()
{
    std::unique_lock lock(m_lock);
    if (m_fd >= 0 || (m_compactTorn && ensureOpen(lock)))
        compactIfIdle(lock);
}

bool TOutcomeJournal::Writable()
{
    std::unique_lock lock(m_lock);
    // An empty line, nothing to the reader, must reach the file (a full disk refuses it at once), and no
    // flush may have failed since the last look: a failing disk shows there.
    const bool flushFailed = m_flushErrors != m_checkedErrors;
    m_checkedErrors = m_flushErrors;
    return ensureOpen(lock) && append(lock, {}) && !flushFailed;
}
