#include "StoreLease.h"

#include "DailyLog.h"
#include "Global.h"
#include "StoreConnection.h"
#include "TimeScale.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <unistd.h>

namespace {

// What tells this machine's processes apart from those of another machine or container with the same
// host name: the kernel's boot and the process namespace.
QString processSpace()
{
    QFile boot(QStringLiteral("/proc/sys/kernel/random/boot_id"));
    const QString bootId =
        boot.open(QIODevice::ReadOnly) ? QString::fromLatin1(boot.readAll().trimmed().left(8)) : QString();
    const QString pidSpace = QFileInfo(QStringLiteral("/proc/self/ns/pid")).symLinkTarget();
    return bootId + QLatin1Char(':') + QFileInfo(pidSpace).fileName();
}

QString sinceText(double since)
{
    if (since <= 0)
        return {};
    return QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(since * 1000))
        .toString(QStringLiteral(" 自yyyy-MM-dd HH:mm:ss"));
}

} // namespace

TStoreLease::TStoreLease(const TGlobal& global)
    : m_global(global), m_dialect(TSqlDialect::FromDbType(global.DBTYPE)),
      m_leaseSeconds(std::max(global.LeaseTime, 1)),
      m_renewSeconds(std::clamp(global.LeaseRenew, 1, std::max(1, global.LeaseTime / 3)))
{
    m_installation = TLeaseHolder::Installation(global.AppPath);
    m_holder =
        m_installation + QLatin1Char('|') + QString::number(::getpid()) + QLatin1Char('|') + processSpace();
}

TStoreLease::~TStoreLease()
{
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
        m_wake.notify_one();
    }
    if (m_thread.joinable())
        m_thread.join();
}

void TStoreLease::Start()
{
    std::lock_guard lock(m_mutex);
    if (!m_thread.joinable())
        m_thread = std::thread([this] { run(); });
}

bool TStoreLease::Release(TStoreConnection& conn)
{
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
        m_wake.notify_one();
    }
    if (m_thread.joinable())
        m_thread.join();
    const bool held = m_validUntil.exchange(0) != 0;
    if (!held)
        return true;
    return conn.exec(TSqlDialect::leaseRelease(StoreLeaseName, m_holder));
}

bool TStoreLease::WaitHeld(Clock::duration wait)
{
    std::unique_lock lock(m_mutex);
    return m_changed.wait_for(lock, wait, [this] { return Held() || m_stop; }) && Held();
}

bool TStoreLease::Held() const
{
    const Clock::rep until = m_validUntil.load();
    return until != 0 && Clock::now().time_since_epoch().count() < until;
}

std::optional<TStoreLease::Clock::time_point> TStoreLease::CallDeadline()
{
    const Clock::time_point until{Clock::duration(m_validUntil.load())};
    const double least = std::min<double>(MinCallSeconds, m_leaseSeconds / 4.0);
    const auto leastLeft =
        std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(least * TimeScale()));
    if (m_validUntil.load() == 0 || until - Clock::now() < leastLeft) {
        std::lock_guard lock(m_mutex);
        m_renewAsked = true;
        m_wake.notify_one();
        return std::nullopt;
    }
    return until;
}

double TStoreLease::storeSeconds(int seconds) const
{
    return seconds * TimeScale();
}

TStoreLease::Clock::duration TStoreLease::local(int seconds) const
{
    return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(storeSeconds(seconds)));
}

bool TStoreLease::gone(const QString& holder) const
{
    const TLeaseHolder theirs = TLeaseHolder::Parse(holder);
    const TLeaseHolder mine = TLeaseHolder::Parse(m_holder);
    if (theirs.host != mine.host || theirs.folder != mine.folder || theirs.space != mine.space ||
        theirs.pid == mine.pid)
        return false;
    bool number = false;
    const pid_t pid = theirs.pid.toInt(&number);
    return number && pid > 0 && ::kill(pid, 0) != 0 && errno == ESRCH;
}

bool TStoreLease::ensureTables(TStoreConnection& conn, QString& error)
{
    const auto failed = [&] {
        error = conn.lastError().text + StoreFileNote(conn);
        return false;
    };
    QList<TStoreRecord> rows;
    if (!conn.select(TSqlDialect::engineTablesProbe(), rows)) {
        if (conn.isConnectionLost())
            return failed();
        // Created on first start. A table another engine created meanwhile fails its statement, which
        // the probe after them forgives; the first failure is what is told when the probe fails too.
        QString first;
        for (const QString& statement : m_dialect.engineTables()) {
            if (!conn.exec(statement) && first.isEmpty())
                first = conn.lastError().text + StoreFileNote(conn);
        }
        if (!conn.select(TSqlDialect::engineTablesProbe(), rows)) {
            error = first.isEmpty() ? conn.lastError().text : first;
            return false;
        }
    }
    if (!conn.select(m_dialect.leaseRead(StoreLeaseName), rows))
        return failed();
    if (rows.isEmpty() && !conn.exec(TSqlDialect::leaseInsert(StoreLeaseName))) {
        // Another engine may have inserted it first.
        const QString refused = conn.lastError().text + StoreFileNote(conn);
        if (!conn.select(m_dialect.leaseRead(StoreLeaseName), rows))
            return failed();
        if (rows.isEmpty()) {
            error = refused;
            return false;
        }
    }
    return true;
}

TStoreLease::Outcome TStoreLease::renew(TStoreConnection& conn, bool held, QString& other, double& since,
                                        QString& error)
{
    const auto failed = [&] {
        if (error.isEmpty())
            error = conn.lastError().text + StoreFileNote(conn);
        conn.disconnect(); // afresh next time, the tables checked again
        return Outcome::Failed;
    };
    bool live = false; // the holder read had time left
    const auto read = [&](bool& found) {
        QList<TStoreRecord> rows;
        if (!conn.select(m_dialect.leaseRead(StoreLeaseName), rows))
            return false;
        found = !rows.isEmpty();
        if (found) {
            const TStoreRecord& row = rows.first();
            other = row.text(QStringLiteral("Holder"));
            since = row.value(QStringLiteral("Since")).toDouble();
            live = row.value(QStringLiteral("Expiry")).toDouble() >
                   row.value(QStringLiteral("StoreNow")).toDouble();
        }
        return true;
    };
    m_handedBack = false;
    if (!conn.isConnected()) {
        if (!conn.connect(m_global.ConnStr, m_global.AppPath) || !ensureTables(conn, error))
            return failed();
    }
    // Who had it before, for the line that tells of the take.
    bool found = false;
    if (!held && !read(found))
        return failed();
    QString replaceable;
    for (int attempt = 0; attempt < 2; ++attempt) {
        int changed = 0;
        if (!conn.exec(
                m_dialect.leaseTake(StoreLeaseName, m_holder, storeSeconds(m_leaseSeconds), replaceable),
                &changed))
            return failed();
        if (changed > 0) {
            if (other == m_holder)
                other.clear();
            // A holder with time left that was neither gone nor expired handed the lease back since.
            m_handedBack = !other.isEmpty() && live && replaceable.isEmpty();
            return Outcome::Held;
        }
        if (!read(found))
            return failed();
        if (!found) {
            // The row went (the tables made again): made afresh, then taken.
            if (!ensureTables(conn, error))
                return failed();
            continue;
        }
        if (!gone(other))
            return Outcome::Other;
        replaceable = other;
    }
    return Outcome::Other;
}

void TStoreLease::run()
{
    TStoreConnection conn;
    QString lastOther; // the holder last reported while this engine waits
    bool failing = false;
    bool held = false;
    for (;;) {
        const Clock::time_point start = Clock::now();
        QString other;
        double since = 0;
        QString error;
        const Outcome outcome = renew(conn, held, other, since, error);
        if (failing && outcome != Outcome::Failed)
            WriteLog(QStringLiteral("引擎租约恢复续期"));
        if (outcome == Outcome::Held) {
            // On this machine's clock the lease ends no later than on the store's, less a margin for
            // clocks that run at slightly different rates.
            const Clock::duration lease = local(m_leaseSeconds);
            // The takeover is due before the lease shows as held: a worker that sees it held must never
            // send before it has dealt with what the engine before it left.
            if (!held)
                ++m_acquisitions;
            m_validUntil = (start + lease - lease / 20).time_since_epoch().count();
            if (!held) {
                // Told when another engine had it: after a wait, a handover or a takeover.
                if (m_handedBack)
                    WriteLog(QStringLiteral("取得引擎租约,另一个引擎已交还:") +
                             TLeaseHolder::Describe(other));
                else if (!other.isEmpty())
                    WriteLog(QStringLiteral("取得引擎租约,此前持有者:") + TLeaseHolder::Describe(other));
                else if (!lastOther.isEmpty())
                    WriteLog(QStringLiteral("取得引擎租约,另一个引擎已交还:") +
                             TLeaseHolder::Describe(lastOther));
            }
            held = true;
            failing = false;
            lastOther.clear();
        } else if (outcome == Outcome::Other) {
            m_validUntil = 0;
            failing = false;
            if (held)
                WriteLog(QStringLiteral("引擎租约已被另一个引擎取得,停止发送和接收:") +
                         TLeaseHolder::Describe(other));
            else if (other != lastOther)
                WriteLog(QStringLiteral("另一个引擎正在运行:") + TLeaseHolder::Describe(other) +
                         sinceText(since));
            held = false;
            lastOther = other;
        } else {
            if (!failing)
                WriteLog(QStringLiteral("引擎租约无法续期:") + error);
            failing = true;
            if (held && !Held()) {
                // Sending and receiving have stopped; another engine may take the lease now.
                m_validUntil = 0;
                held = false;
                WriteLog(QStringLiteral("引擎租约已过期,停止发送和接收"));
            }
        }
        // A holder renews every period; an engine that waits asks more often, so that a lease handed
        // back is taken at once.
        std::unique_lock lock(m_mutex);
        m_changed.notify_all();
        const int seconds = held ? m_renewSeconds : std::max(1, m_renewSeconds / 5);
        m_wake.wait_for(lock, local(seconds), [this] { return m_stop || m_renewAsked; });
        m_renewAsked = false;
        if (m_stop)
            break;
    }
    conn.disconnect();
}
