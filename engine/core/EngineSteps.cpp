#include "EngineSteps.h"

#include "Batch.h"
#include "DailyLog.h"
#include "Global.h"
#include "TimeScale.h"
#include "WorkerControl.h"

#include <QSet>
#include <QSqlDatabase>

#include <algorithm>

QString ErrorText(const std::exception& e)
{
    if (const auto* f = dynamic_cast<const TStoreFailure*>(&e))
        return f->text;
    return QString::fromUtf8(e.what());
}

TMessageKind MessageKindOf(int kind)
{
    return kind == 1 ? TMessageKind::Sms : TMessageKind::Mms;
}

TEngineSteps::TEngineSteps(TGlobal& global, TWorkerControl& control, TEngineMetrics& metrics,
                           std::function<bool()> terminated)
    : m_global(global), m_control(control), m_metrics(metrics), m_terminated(std::move(terminated)),
      m_dialect(TSqlDialect::FromDbType(global.DBTYPE)), m_queryCnt(global.QueryCnt),
      m_journal(global.AppPath + QStringLiteral("run/outcomes.journal")), m_lease(global),
      m_smsSpool(global.AppPath + QStringLiteral("run/incoming-sms.spool")),
      m_mmsSpool(global.AppPath + QStringLiteral("run/incoming-mms.spool"))
{
    // Records cut short by a crash or a full disk: their outcome is not known to have been applied.
    for (const QByteArray& line : m_journal.TornLines())
        WriteLog(QStringLiteral("发送结果记录不完整:") + QString::fromLatin1(line.left(200)));
    // Reported once: the file is emptied as soon as nothing in it is needed.
    m_journal.CompactIfIdle();
    m_journal.SetFlushObserver([&metrics](double seconds) { metrics.JournalFlushed(seconds); });
}

TEngineSteps::~TEngineSteps()
{
    {
        std::lock_guard lock(m_applierMutex);
        m_applierStop = true;
        m_applierWake.notify_one();
    }
    if (m_applier.joinable())
        m_applier.join();
}

bool TEngineSteps::JournalWritable()
{
    if (m_journal.Writable()) {
        if (m_journalHeld)
            WriteLog(QStringLiteral("发送结果可以暂存,继续发送"));
        m_journalHeld = false;
        m_metrics.JournalHeld(false);
        return true;
    }
    const qint64 minute = static_cast<qint64>(60000 * TimeScale());
    if (!m_journalHeld || !m_journalWarned.isValid() || m_journalWarned.elapsed() >= minute) {
        WriteLog(QStringLiteral("发送结果无法暂存,暂停发送:") + m_journal.Path());
        m_journalWarned.start();
    }
    m_journalHeld = true;
    m_metrics.JournalHeld(true);
    return false;
}

void TEngineSteps::fail()
{
    const TStoreError& e = m_conn.lastError();
    if (e.connectionLost)
        m_conn.disconnect(); // the next ConnectDatabase connects afresh, with its log line and retry
    throw TStoreFailure(e.text, e.connectionLost);
}

bool TEngineSteps::Terminated()
{
    m_control.CheckPoint();
    return m_global.IsStop || (m_terminated && m_terminated());
}

bool TEngineSteps::WaitSeconds(int seconds)
{
    for (int i = 0; i < seconds; ++i) {
        if (m_global.IsStop)
            return false;
        m_control.CheckPoint();
        if (m_global.IsStop)
            return false;
        ScaledSleepMs(1000);
    }
    return true;
}

void TEngineSteps::Sleep(int ms)
{
    // In slices, so that a stop never waits for a long polling pause.
    constexpr int slice = 200;
    for (int done = 0; done < ms && !m_global.IsStop; done += slice)
        ScaledSleepMs(std::min(slice, ms - done));
}

bool TEngineSteps::ConnectDatabase()
{
    for (;;) {
        if (m_conn.isConnected())
            return true;
        if (m_global.IsStop)
            return false;
        if (m_conn.connect(m_global.ConnStr))
            return true;
        WriteLog(QStringLiteral("数据库连接错误...") + m_conn.lastError().text);
        if (!WaitSeconds(30))
            return false;
    }
}

bool TEngineSteps::OpenWorkTables()
{
    if (m_global.IsStop)
        return false;
    struct Check
    {
        bool on;
        TSqlStatement statement;
    };
    // The selections run afresh on every pass; here each table the worker will use is opened once,
    // so that a missing table stops the worker at start-up as before.
    const Check checks[] = {
        {m_global.CanSend, m_dialect.batchSelect(TMessageKind::Sms, m_queryCnt)},
        {m_global.CanRev, TSqlDialect::receiveTarget(TMessageKind::Sms)},
        {m_global.CanSendMMS, m_dialect.batchSelect(TMessageKind::Mms, m_queryCnt)},
        {m_global.CanRevMMS, TSqlDialect::receiveTarget(TMessageKind::Mms)},
    };
    for (const Check& c : checks) {
        QList<TStoreRecord> rows;
        if (c.on && !m_conn.select(c.statement, rows)) {
            WriteLog(QStringLiteral("打开表失败:") + m_conn.lastError().text);
            m_conn.disconnect();
            return false;
        }
    }
    return true;
}

QList<TStoreRecord> TEngineSteps::SelectBatch(TMessageKind kind, qint64 afterId)
{
    if (afterId <= 0)
        ApplyPendingOutcomes(kind);
    QList<TStoreRecord> rows;
    if (!m_conn.select(m_dialect.batchSelect(kind, m_queryCnt, afterId), rows))
        fail();
    m_metrics.Selected(kind, afterId, rows, m_queryCnt);
    return rows;
}

void TEngineSteps::MarkInvalid(TMessageKind kind, qint64 id)
{
    if (!m_conn.exec(m_dialect.invalidNumberUpdate(kind, id)))
        fail();
    m_metrics.RowsFailed(kind, TEngineMetrics::FailReason::InvalidNumber, 1);
}

void TEngineSteps::MarkFailed(TMessageKind kind, qint64 id, const QString& status)
{
    if (!m_conn.exec(m_dialect.statusUpdate(kind, 2, status, {id})))
        fail();
}

bool TEngineSteps::BeginCall(int kind, const QString& ids, qint64& seq)
{
    // Where an unknown outcome marks the rows failed, the intent must survive a power failure too.
    TOutcomeJournal::Intent intent{0, kind, ids, resendsOf(kind, ids)};
    if (m_journal.Intend(intent, m_global.FailUnknownOutcomes())) {
        seq = intent.seq;
        // The claim tells an engine that takes the lease over which rows may be at the gateway.
        if (!m_conn.exec(TSqlDialect::claimInsert(m_lease.Installation(), seq, kind, ids))) {
            m_journal.Close(seq);
            // A store that refuses it holds the sending as one that refuses outcomes does.
            if (!m_conn.lastError().connectionLost)
                outcomesRefused(m_conn);
            fail();
        }
        return true;
    }
    JournalWritable(); // logs the hold when the journal still cannot be written
    return false;
}

void TEngineSteps::EndCall(qint64 seq)
{
    m_journal.Close(seq);
    dropClaims({seq});
}

void TEngineSteps::dropClaims(const QList<qint64>& seqs)
{
    std::lock_guard apply(m_applyLock);
    m_claimsToDrop += seqs;
    if (m_conn.isConnected() && m_conn.exec(TSqlDialect::claimDelete(m_lease.Installation(), m_claimsToDrop)))
        m_claimsToDrop.clear();
}

void TEngineSteps::RecordOutcome(qint64 seq, int kind, bool accepted, const QString& answer,
                                 const QString& ids)
{
    forgetResends(kind, ids);
    TOutcomeJournal::Outcome outcome{seq, kind, accepted ? QStringLiteral("1") : QStringLiteral("2"), answer,
                                     ids};
    if (m_journal.Record(outcome))
        return; // written to the rows once it is on the disk
    // Without its record the store is the outcome's only place: written at once.
    WriteLog(QStringLiteral("发送结果无法暂存:") + m_journal.Path());
    if (!m_conn.exec(m_dialect.statusUpdate(MessageKindOf(kind), accepted ? 1 : 2, answer, BatchIdList(ids))))
        fail();
    dropClaims({seq});
}

void TEngineSteps::UnknownOutcome(qint64 seq, int kind, const QString& ids, const QString& why)
{
    unknownOutcome(seq, kind, ids, why, resendsOf(kind, ids));
}

void TEngineSteps::unknownOutcome(qint64 seq, int kind, const QString& ids, const QString& why, int resends)
{
    m_metrics.UnknownOutcome(kind);
    if (m_global.FailUnknownOutcomes()) {
        WriteLog(QStringLiteral("发送结果未知,标记失败:ID=") + ids + QStringLiteral(" 原因:") + why);
        RecordOutcome(seq, kind, false, UnknownStatus, ids);
        m_metrics.RowsFailed(kind, TEngineMetrics::FailReason::UnknownOutcome, BatchIdList(ids).size());
        return;
    }
    // Each resend may be one more copy at the gateway: after the last one allowed the rows fail.
    if (resends >= m_global.UnknownResends) {
        WriteLog(QStringLiteral("发送结果未知,标记失败:ID=") + ids + QStringLiteral(" 原因:") + why +
                 QStringLiteral(" 已重新发送%1次").arg(resends));
        RecordOutcome(seq, kind, false, UnknownStatus, ids);
        m_metrics.RowsFailed(kind, TEngineMetrics::FailReason::UnknownOutcome, BatchIdList(ids).size());
        return;
    }
    WriteLog(QStringLiteral("发送结果未知,重新发送:ID=") + ids + QStringLiteral(" 原因:") + why);
    QHash<qint64, int>& resent = m_resent[kind == KindSms ? 0 : 1];
    for (qint64 id : BatchIdList(ids))
        resent.insert(id, resends + 1);
    m_journal.Close(seq);
    dropClaims({seq});
}

int TEngineSteps::resendsOf(int kind, const QString& ids) const
{
    const QHash<qint64, int>& resent = m_resent[kind == KindSms ? 0 : 1];
    if (resent.isEmpty())
        return 0;
    // A batch is as far as its furthest row.
    int most = 0;
    for (qint64 id : BatchIdList(ids))
        most = std::max(most, resent.value(id));
    return most;
}

void TEngineSteps::forgetResends(int kind, const QString& ids)
{
    QHash<qint64, int>& resent = m_resent[kind == KindSms ? 0 : 1];
    if (resent.isEmpty())
        return;
    for (qint64 id : BatchIdList(ids))
        resent.remove(id);
}

void TEngineSteps::ApplyReadyOutcomes()
{
    // Written in groups: a store transaction per batch would cost more than the batch's call. Until
    // they are, the journal holds them, and a selection from the first waiting row waits for them all.
    if (m_journal.PendingCount() < ApplyGroup && m_lastApply.isValid() &&
        m_lastApply.elapsed() < ApplyDelayMs)
        return;
    m_lastApply.start();
    m_metrics.JournalPending(m_journal.PendingCount());
    std::lock_guard lock(m_applierMutex);
    if (!m_applier.joinable())
        m_applier = std::thread([this] { applierLoop(); });
    m_applierAsked = true;
    m_applierWake.notify_one();
}

void TEngineSteps::applierLoop()
{
    // Its own connection, made, used and closed on this thread.
    TStoreConnection conn;
    bool failing = false;
    for (;;) {
        {
            std::unique_lock lock(m_applierMutex);
            m_applierWake.wait(lock, [this] { return m_applierAsked || m_applierStop; });
            if (m_applierStop)
                break;
            m_applierAsked = false;
        }
        // Connected outside the write lock: a store out of reach never holds the worker up here.
        bool written = conn.isConnected() || conn.connect(m_global.ConnStr);
        if (written) {
            std::lock_guard apply(m_applyLock);
            bool flushFailed = false;
            const QList<TOutcomeJournal::Outcome> ready = m_journal.Ready(false, &flushFailed);
            if (flushFailed)
                WriteLog(QStringLiteral("发送结果无法暂存:") + m_journal.Path());
            written = writeOutcomes(conn, ready);
        }
        if (written) {
            failing = false;
            continue;
        }
        // A store that refuses the writes holds the sending until it takes them (logged once for the
        // episode). A lost connection is logged once per run of failures; the worker writes the outcomes
        // before its next selection from the first waiting row, and raises what it meets there.
        const TStoreError error = conn.lastError();
        if (!error.connectionLost)
            outcomesRefused(conn);
        else if (!failing)
            WriteLog(QStringLiteral("发送结果写入失败,稍后重写:") + error.text);
        failing = true;
        // Afresh next time: a file opened read-only stays so for its connection, whatever its mode now.
        conn.disconnect();
    }
    conn.disconnect();
}

void TEngineSteps::ApplyPendingOutcomes()
{
    // Calls of an earlier run that ended with the process: the gateway may have taken their batches.
    if (!m_journal.Unknown().isEmpty()) {
        for (const TOutcomeJournal::Intent& intent : m_journal.Unknown()) {
            // Rows another engine dealt with meanwhile (it took the lease over) are told, and left alone.
            const QString waiting = reportLeftRows(m_conn, MessageKindOf(intent.kind), intent.ids, true);
            if (waiting.isEmpty()) {
                m_journal.Close(intent.seq);
                dropClaims({intent.seq});
                continue;
            }
            unknownOutcome(intent.seq, intent.kind, waiting, QStringLiteral("调用中进程结束"),
                           intent.resends);
        }
        m_journal.ClearUnknown();
    }
    applyOutcomes(true);
}

void TEngineSteps::ApplyPendingOutcomes(TMessageKind kind)
{
    // Only the outcomes of the kind's own rows keep them from a selection from the first waiting row.
    if (!m_journal.Unknown().isEmpty() || m_journal.HasPending(kind == TMessageKind::Sms ? KindSms : KindMms))
        ApplyPendingOutcomes();
}

void TEngineSteps::applyOutcomes(bool all)
{
    std::lock_guard apply(m_applyLock);
    bool flushFailed = false;
    const QList<TOutcomeJournal::Outcome> ready = m_journal.Ready(all, &flushFailed);
    if (flushFailed)
        WriteLog(QStringLiteral("发送结果无法暂存:") + m_journal.Path());
    if (!writeOutcomes(m_conn, ready)) {
        if (!m_conn.lastError().connectionLost)
            outcomesRefused(m_conn);
        fail();
    }
}

void TEngineSteps::outcomesRefused(TStoreConnection& conn)
{
    m_metrics.StoreHeld(true);
    if (!m_outcomesHeld.exchange(true))
        WriteLog(QStringLiteral("发送结果写入失败,暂停发送:") + conn.lastError().text + StoreFileNote(conn));
}

void TEngineSteps::outcomesTaken()
{
    m_metrics.StoreHeld(false);
    if (m_outcomesHeld.exchange(false))
        WriteLog(QStringLiteral("发送结果写入恢复,继续发送"));
}

bool TEngineSteps::OutcomesWritable()
{
    if (!m_outcomesHeld)
        return true;
    // A file opened read-only stays so for its connection: a new one sees the file as it is now.
    m_conn.disconnect();
    if (!ConnectDatabase())
        return false;
    try {
        ApplyPendingOutcomes();
    } catch (const TStoreFailure&) {
        return false; // told when the episode began, or by the reconnection
    }
    outcomesTaken();
    return true;
}

bool TEngineSteps::writeOutcomes(TStoreConnection& conn, const QList<TOutcomeJournal::Outcome>& ready)
{
    if (ready.isEmpty())
        return true;
    const auto timing = m_metrics.StatusUpdate();
    // The outcomes that reached the disk together are written to the rows in one transaction, and the
    // claims of their calls go with them.
    if (!conn.transaction())
        return false;
    QList<qint64> seqs = m_claimsToDrop;
    QList<const TOutcomeJournal::Outcome*> leftRows;
    for (const TOutcomeJournal::Outcome& o : ready) {
        // An unknown outcome never overrides what the rows say already; a known one overrides only an
        // unknown one (an engine that took over may have dealt with the rows meanwhile).
        const bool unknown = o.flag == QLatin1String("2") && o.status == UnknownStatus;
        const QList<qint64> ids = BatchIdList(o.ids);
        int changed = 0;
        if (!conn.exec(m_dialect.statusUpdate(MessageKindOf(o.kind), o.flag.toInt(), o.status, ids,
                                              unknown ? TSqlDialect::Overwrite::Waiting
                                                      : TSqlDialect::Overwrite::WaitingOrUnknown,
                                              UnknownStatus),
                       &changed)) {
            conn.rollback(); // keeps the error of the failed statement
            return false;
        }
        if (changed >= 0 && changed < ids.size())
            leftRows << &o;
        seqs << o.seq;
    }
    if (!conn.exec(TSqlDialect::claimDelete(m_lease.Installation(), seqs)) || !conn.commit()) {
        conn.rollback();
        return false;
    }
    m_claimsToDrop.clear();
    m_journal.Done(ready);
    m_metrics.JournalPending(m_journal.PendingCount());
    outcomesTaken();
    for (const TOutcomeJournal::Outcome& o : ready) {
        if (o.late)
            WriteLog(QStringLiteral("补记发送结果:") + o.ids + QStringLiteral(" RET=") + o.status);
    }
    for (const TOutcomeJournal::Outcome* o : leftRows)
        reportLeftRows(conn, MessageKindOf(o->kind), o->ids);
    return true;
}

QString TEngineSteps::reportLeftRows(TStoreConnection& conn, TMessageKind kind, const QString& ids,
                                     bool raise)
{
    const QList<qint64> named = BatchIdList(ids);
    QList<TStoreRecord> rows;
    if (!conn.select(TSqlDialect::rowStates(kind, named), rows)) {
        if (raise)
            fail();
        WriteLog(QStringLiteral("发送结果未写入部分记录:ID=") + ids + QStringLiteral(" 原因:") +
                 conn.lastError().text);
        return {};
    }
    // By reason, in the order of the rows: the rows already sent, already failed, or gone.
    QList<QPair<QString, QStringList>> reasons;
    const auto add = [&](const QString& reason, qint64 id) {
        for (auto& r : reasons) {
            if (r.first == reason) {
                r.second << QString::number(id);
                return;
            }
        }
        reasons.append({reason, {QString::number(id)}});
    };
    QSet<qint64> found;
    QStringList waiting;
    for (const TStoreRecord& row : rows) {
        const qint64 id = row.integer(QStringLiteral("ID"));
        found.insert(id);
        if (row.integer(QStringLiteral("Flag")) == 0)
            waiting << QString::number(id);
        const qint64 flag = row.integer(QStringLiteral("Flag"));
        const QString status = row.text(QStringLiteral("Status"));
        if (flag == 1)
            add(QStringLiteral("已发送 RET=") + status, id);
        else if (flag == 2)
            add(QStringLiteral("已标记失败 RET=") + status, id);
        else if (flag != 0)
            add(QStringLiteral("Flag=%1").arg(flag), id);
    }
    for (qint64 id : named) {
        if (!found.contains(id))
            add(QStringLiteral("记录不存在"), id);
    }
    for (const auto& r : reasons)
        WriteLog(QStringLiteral("发送结果未写入:ID=") + r.second.join(QLatin1Char(',')) +
                 QStringLiteral(" 原因:") + r.first);
    return waiting.join(QLatin1Char(','));
}

void TEngineSteps::WaitForLease(int ms)
{
    // In slices, so that a stop is never kept waiting.
    constexpr int slice = 200;
    for (int done = 0; done < ms && !m_global.IsStop; done += slice) {
        const auto wait = std::chrono::duration<double, std::milli>(std::min(slice, ms - done) * TimeScale());
        if (m_lease.WaitHeld(std::chrono::duration_cast<TStoreLease::Clock::duration>(wait)))
            return;
    }
}

void TEngineSteps::SettleWhileWaiting()
{
    if (m_journal.PendingCount() == 0 && m_journal.Unknown().isEmpty())
        return;
    try {
        ApplyPendingOutcomes();
    } catch (const std::exception& e) {
        if (!m_settleFailing)
            WriteLog(QStringLiteral("发送结果未能写入,稍后补记:") + ErrorText(e));
        m_settleFailing = true;
        return;
    }
    m_settleFailing = false;
}

bool TEngineSteps::HoldsLease()
{
    if (!m_lease.Held())
        return false;
    const int acquisitions = m_lease.Acquisitions();
    if (acquisitions == m_takenOver)
        return true;
    if (!ConnectDatabase())
        return false;
    try {
        TakeOver();
    } catch (const std::exception& e) {
        WriteLog(QStringLiteral("接管未完成的发送失败:") + ErrorText(e));
        return false;
    }
    m_takenOver = acquisitions;
    return true;
}

void TEngineSteps::TakeOver()
{
    // On a connection of its own time: a store file opened read-only stays so for its connection, while
    // the lease was taken on a new one.
    m_conn.disconnect();
    if (!ConnectDatabase())
        throw TStoreFailure(QStringLiteral("stopped"), true);
    // This engine's own outcomes first: they win over what the claims would make of their rows. The
    // claims of its calls that ended with nothing to write go too.
    ApplyPendingOutcomes();
    dropClaims({});
    QList<TStoreRecord> claims;
    if (!m_conn.select(TSqlDialect::claimsSelect(), claims))
        fail();
    for (const TStoreRecord& claim : claims) {
        const QString holder = claim.text(QStringLiteral("Holder"));
        const qint64 seq = claim.integer(QStringLiteral("Seq"));
        const int kind = static_cast<int>(claim.integer(QStringLiteral("Kind")));
        const QString ids = claim.text(QStringLiteral("Ids"));
        const QString why =
            holder == m_lease.Installation()
                ? QStringLiteral("调用中进程结束")
                : QStringLiteral("接管时另一个引擎的调用未完成,") + TLeaseHolder::Describe(holder);
        const int resends = resendsOf(kind, ids);
        const bool markFailed = m_global.FailUnknownOutcomes() || resends >= m_global.UnknownResends;
        m_metrics.UnknownOutcome(kind);
        if (!m_conn.transaction())
            fail();
        int changed = 0;
        const QList<qint64> idList = BatchIdList(ids);
        if ((markFailed && !m_conn.exec(m_dialect.statusUpdate(MessageKindOf(kind), 2, UnknownStatus, idList,
                                                               TSqlDialect::Overwrite::Waiting, {}),
                                        &changed)) ||
            !m_conn.exec(TSqlDialect::claimDelete(holder, {seq})) || !m_conn.commit()) {
            m_conn.rollback();
            fail();
        }
        if (markFailed) {
            m_metrics.RowsFailed(kind, TEngineMetrics::FailReason::UnknownOutcome, std::max(changed, 0));
            WriteLog(QStringLiteral("发送结果未知,标记失败:ID=") + ids + QStringLiteral(" 原因:") + why +
                     (m_global.FailUnknownOutcomes() ? QString()
                                                     : QStringLiteral(" 已重新发送%1次").arg(resends)));
            if (changed >= 0 && changed < idList.size())
                reportLeftRows(m_conn, MessageKindOf(kind), ids);
            continue;
        }
        WriteLog(QStringLiteral("发送结果未知,重新发送:ID=") + ids + QStringLiteral(" 原因:") + why);
        QHash<qint64, int>& resent = m_resent[kind == KindSms ? 0 : 1];
        for (qint64 id : idList)
            resent.insert(id, resends + 1);
    }
}

void TEngineSteps::ReleaseLease()
{
    // Once, without the retries: the worker is ending.
    if (!m_conn.isConnected())
        m_conn.connect(m_global.ConnStr);
    if (!m_lease.Release(m_conn))
        WriteLog(QStringLiteral("引擎租约未能交还,另一个引擎在租约到期后接管:") + m_conn.lastError().text);
}

void TEngineSteps::InsertIncoming(TMessageKind kind, const TIncomingRow& row)
{
    m_metrics.Fetched(kind, 1);
    if (!m_conn.insertRow(kind, row))
        fail();
    m_metrics.Stored(kind, 1);
}

int TEngineSteps::StoreSpooled(TMessageKind kind)
{
    TIncomingSpool& spool = Spool(kind);
    QList<TIncomingRow> rows = spool.Load();
    if (rows.isEmpty())
        return 0;
    QList<TIncomingRow> left;
    int stored = 0;
    const auto counted = m_metrics.CountStored(kind, stored);
    for (qsizetype i = 0; i < rows.size(); ++i) {
        if (!m_conn.insertRow(kind, rows[i])) {
            WriteLog(QStringLiteral("暂存消息入库失败:") + m_conn.lastError().text);
            left.append(rows[i]);
            if (m_conn.isConnectionLost()) {
                left.append(rows.mid(i + 1));
                spool.Save(left);
                fail();
            }
            continue;
        }
        ++stored;
    }
    spool.Save(left);
    return stored;
}

bool TEngineSteps::CanTakeIncoming(TMessageKind kind)
{
    bool canTake = Spool(kind).CanWrite();
    if (!canTake && m_conn.isConnected()) {
        // The store takes the rows straight away when it takes a probe row now. The probe runs on a
        // connection of its own and is rolled back, so that the engine's connection keeps its state.
        TStoreConnection probe;
        if (probe.connect(m_global.ConnStr, m_global.AppPath)) {
            QSqlDatabase db = probe.database();
            if (db.transaction()) {
                canTake = probe.insertRow(kind, {{QStringLiteral("Phone"), QStringLiteral("0")}});
                db.rollback();
            }
        }
    }
    bool& held = kind == TMessageKind::Sms ? m_smsReceiveHeld : m_mmsReceiveHeld;
    if (canTake == !held)
        return canTake;
    held = !canTake;
    m_metrics.ReceivePaused(kind, held);
    WriteLog(canTake ? QStringLiteral("接收恢复")
                     : QStringLiteral("接收暂停:暂存文件与数据库都无法写入 ") + Spool(kind).Path());
    return canTake;
}

int TEngineSteps::StoreFetched(TMessageKind kind, const TParsedIncoming& fetched, OnStoreError onError,
                               const QString& recordError)
{
    TIncomingSpool& spool = Spool(kind);
    m_metrics.Fetched(kind, fetched.rows.size());
    const QList<TIncomingRow> earlier = spool.Load();
    // A full disk fails every receive alike: told when it begins and when it ends.
    bool& spoolFailing = kind == TMessageKind::Sms ? m_smsSpoolFailing : m_mmsSpoolFailing;
    const bool saved = spool.Save(earlier + fetched.rows);
    if (saved == spoolFailing)
        WriteLog((saved ? QStringLiteral("接收消息可以暂存:") : QStringLiteral("接收消息无法暂存:")) +
                 spool.Path());
    spoolFailing = !saved;
    QList<TIncomingRow> left = earlier;
    int stored = 0;
    const auto counted = m_metrics.CountStored(kind, stored);
    for (qsizetype i = 0; i < fetched.rows.size(); ++i) {
        if (m_conn.insertRow(kind, fetched.rows[i])) {
            ++stored;
            continue;
        }
        const TStoreError error = m_conn.lastError();
        left.append(fetched.rows[i]);
        const bool stop = error.connectionLost || onError != OnStoreError::LogAndContinue;
        if (stop)
            left.append(fetched.rows.mid(i + 1));
        if (onError != OnStoreError::Raise && !error.connectionLost)
            WriteLog(recordError + fetched.sources.value(i) + QStringLiteral("EX=") + error.text);
        if (stop) {
            spool.Save(left);
            if (error.connectionLost || onError == OnStoreError::Raise)
                fail();
            return stored;
        }
    }
    spool.Save(left);
    return stored;
}
