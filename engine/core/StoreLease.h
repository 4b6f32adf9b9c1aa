#pragma once
// The store's lease: of the engines that share a store, only the one holding the lease sends and
// receives. A thread of its own takes the lease and renews it on a connection of its own; the times are
// the store's clock, so that engines on machines whose clocks differ never disagree on who holds it.

#include "LeaseInfo.h"
#include "SqlDialect.h"

#include <QString>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

class TGlobal;
class TStoreConnection;

class TStoreLease
{
public:
    using Clock = std::chrono::steady_clock;

    explicit TStoreLease(const TGlobal& global);
    // Ends the thread; the lease is left to expire unless Release() handed it back.
    ~TStoreLease();
    TStoreLease(const TStoreLease&) = delete;
    TStoreLease& operator=(const TStoreLease&) = delete;

    // Starts taking and renewing the lease (nothing happens when it runs already).
    void Start();
    // Ends the renewals and hands the lease back on `conn` when this engine holds it, so that a standby
    // engine takes over at once. False (the error in `conn`) when the store could not be told.
    bool Release(TStoreConnection& conn);

    // This engine: its host, program folder and process.
    const QString& Holder() const { return m_holder; }
    // The installation, as its claims name it: host and program folder, the same in every run.
    const QString& Installation() const { return m_installation; }

    // True while the lease is this engine's with time left.
    bool Held() const;
    // Waits up to `wait` for the lease to be this engine's; true when it is.
    bool WaitHeld(Clock::duration wait);
    // How often this engine took the lease without holding it before. Each time, the calls another
    // engine (or an earlier run) left out are to be dealt with before anything is sent; the count goes
    // up before the lease shows as held.
    int Acquisitions() const { return m_acquisitions; }
    // The latest time a call started now may end: the lease's end on this machine's clock, less a margin;
    // none when less than MinCallSeconds are left (the lease is then renewed first).
    std::optional<Clock::time_point> CallDeadline();

    // The lease seconds a call is never started with less than.
    static constexpr int MinCallSeconds = 5;

private:
    enum class Outcome
    {
        Held,
        Other,
        Failed
    };
    void run();
    // Takes or renews the lease; `other` receives the holder that keeps it from this engine, or the one it
    // was taken from, with the time it took it (`since`).
    Outcome renew(TStoreConnection& conn, bool held, QString& other, double& since, QString& error);
    // The engine's tables and the lease's row, made when missing; false with `error` when they are not there.
    bool ensureTables(TStoreConnection& conn, QString& error);
    // A holder on this host in this program folder whose process is gone: its lease needs no waiting.
    bool gone(const QString& holder) const;
    // Seconds scaled by the time scale, as the store's clock counts them.
    double storeSeconds(int seconds) const;
    Clock::duration local(int seconds) const;

    const TGlobal& m_global;
    TSqlDialect m_dialect;
    QString m_holder;
    QString m_installation;
    int m_leaseSeconds;
    int m_renewSeconds;

    std::atomic<Clock::rep> m_validUntil{0}; // since the clock's epoch; 0: not held
    std::atomic<int> m_acquisitions{0};
    bool m_handedBack = false; // the last take followed a handover (the lease thread's own)
    std::thread m_thread;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stop = false;
    bool m_renewAsked = false;
    std::condition_variable m_changed; // after each take or renewal
};
