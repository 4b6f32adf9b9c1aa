#include "SendLoop.h"

#include "DailyLog.h"
#include "Global.h"
#include "THttpClient.h"
#include "TextUtils.h"
#include "TimeScale.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

// Thrown inside a send section when a stop request ends it before the next submission.
struct TSectionEnded
{
};

// Thrown inside a send section when the gateway cannot be reached: the other batches of the section
// would fail alike, so the section ends and waits as a failed one does.
struct TGatewayUnreachable
{
};

// Thrown inside a send section when the journal cannot take the intent of the next call: nothing is
// submitted until it can (the hold is logged by the journal check).
struct TJournalHeld
{
};

// Thrown inside a send section when the store's lease has too little time left for another call: nothing
// is submitted until it is renewed, or another engine has taken it.
struct TLeaseLapsed
{
};

// The least time between two lines of one failure episode.
qint64 episodeReportMs()
{
    return static_cast<qint64>(std::llround(10 * 60 * 1000 * TimeScale()));
}

// One more failure of `episode`: the first of the episode logged as `lead` + `why`, then a count at most
// once per report interval.
void logFailure(TFailureEpisode& episode, const QString& lead, const QString& why)
{
    switch (episode.Failed()) {
    case TFailureEpisode::Report::Begin:
        WriteLog(lead + why);
        break;
    case TFailureEpisode::Report::Count:
        WriteLog(lead + QStringLiteral("又%1次,最近一次:").arg(episode.Counted()) + why);
        break;
    case TFailureEpisode::Report::None:
        break;
    }
}

} // namespace

TSendLoop::TSendLoop(TEngineSteps& steps, TTransport& transport)
    : m_steps(steps), m_window(std::clamp(steps.global().SendWindow, 1, TGlobal::MaxSendWindow)),
      m_transport(transport), m_global(steps.global()), m_faults(steps.global().FaultTries),
      m_unreachable(episodeReportMs()), m_faulting(episodeReportMs())
{
}

bool TSendLoop::startUp()
{
    const QString p = m_transport.Texts().startupPrefix;
    if (!m_steps.ConnectDatabase())
        return false;
    WriteLog(p + QStringLiteral("连数据库成功"));
    if (!m_steps.OpenWorkTables())
        return false;
    WriteLog(p + QStringLiteral("检查表成功"));
    if (!m_transport.CheckAccount(m_steps))
        return false;
    WriteLog(p + QStringLiteral("线程启动"));
    return true;
}

void TSendLoop::Run()
{
    // The lease is asked for while the worker starts up.
    m_steps.StartLease();
    if (startUp()) {
        auto lastSms = std::chrono::steady_clock::now();
        auto lastMms = lastSms;
        // What this engine's journal holds goes to the rows before it waits for the lease: its outcomes
        // are the rows' own, whoever sends now.
        try {
            m_steps.ApplyPendingOutcomes();
        } catch (const std::exception& e) {
            WriteLog(QStringLiteral("发送结果未能写入,稍后补记:") + ErrorText(e));
        }
        while (!m_steps.Terminated()) {
            if (!m_steps.ConnectDatabase())
                break;
            // Another engine sends and receives on this store while it holds the lease.
            if (!m_steps.HoldsLease()) {
                m_steps.SettleWhileWaiting();
                m_steps.WaitForLease(LeaseWaitMs);
                continue;
            }
            if (m_global.CanSend && !sendSection(KindSms))
                break;
            if (m_steps.Terminated())
                break;
            m_steps.Sleep(m_global.SleepX);
            if (++m_heartbeat >= 100) {
                m_heartbeat = 0;
                WriteLog(QStringLiteral("线程正在运行"));
            }
            if (m_global.CanRev && !receiveIfDue(KindSms, lastSms))
                break;
            if (m_global.CanSendMMS) {
                if (!sendSection(KindMms))
                    break;
                if (m_steps.Terminated())
                    break;
                m_steps.Sleep(m_global.SleepX);
            }
            if (m_global.CanRevMMS && !receiveIfDue(KindMms, lastMms))
                break;
        }
    }
    // What the gateway answered is written to the rows before the worker ends, when the store lets it;
    // otherwise the next start does it from the journal.
    if (m_steps.Conn1().isConnected()) {
        try {
            m_steps.ApplyPendingOutcomes();
        } catch (const std::exception& e) {
            WriteLog(QStringLiteral("发送结果未能写入,下次启动时补记:") + ErrorText(e));
        }
    }
    m_steps.ReleaseLease();
    m_steps.Conn1().disconnect();
}

bool TSendLoop::sendSection(int kind)
{
    try {
        sendRows(kind);
        return true;
    } catch (const TSectionEnded&) {
        return false;
    } catch (const TJournalHeld&) {
        return true;
    } catch (const TLeaseLapsed&) {
        return true; // the loop waits for the lease
    } catch (const TGatewayUnreachable&) {
        // Logged once for the episode where it began.
    } catch (const std::exception& e) {
        // A store that refuses the outcomes has its own line for the episode.
        if (!dynamic_cast<const TStoreFailure*>(&e) || !m_steps.OutcomesHeld())
            WriteLog(m_transport.Texts().sectionError(kind) + ErrorText(e));
    }
    return m_steps.WaitSeconds(30);
}

void TSendLoop::sendRows(int kind)
{
    // Without its journal a batch could be sent twice when its status update fails: nothing is sent.
    if (!m_steps.JournalWritable())
        return;
    // Nor while the store refuses the outcomes of earlier calls: they wait in the journal.
    if (!m_steps.OutcomesWritable())
        return;
    const TMessageKind mk = MessageKindOf(kind);
    // A section that ends early (a stop, the gateway gone, a store error) leaves outcomes of this page
    // pending: the next one starts again at the first waiting row, which writes them to the rows first.
    qint64& resumeAfter = m_resumeAfter[kind == KindSms ? 0 : 1];
    const qint64 after = std::exchange(resumeAfter, 0);
    const QList<TStoreRecord> rows = m_steps.SelectBatch(mk, after);
    TBatchBuilder builder(kind);
    auto submit = [&](const TBatch& batch, bool pauseAfter) {
        if (m_steps.Terminated())
            throw TSectionEnded{};
        if (m_window > 1)
            startCall(batch);
        else
            sendBatch(batch);
        if (m_steps.Terminated())
            throw TSectionEnded{};
        if (pauseAfter)
            m_steps.Sleep(m_global.SleepY);
    };
    try {
        for (const TStoreRecord& row : rows) {
            if (m_steps.Terminated())
                throw TSectionEnded{};
            const qint64 id = row.integer(QStringLiteral("ID"));
            const QString phone = row.text(QStringLiteral("Phone"));
            if (!IsPhoneNumber(phone)) {
                m_steps.MarkInvalid(mk, id);
                continue;
            }
            TBatchKey key;
            QByteArray bytes;
            if (!readRow(kind, row, key, bytes))
                continue;
            if (auto closed = builder.Add(id, CleanPhone(phone), key, bytes))
                submit(*closed, true);
        }
        if (auto last = builder.Finish())
            submit(*last, false);
    } catch (...) {
        // No new call starts; the calls in flight finish or time out, and their outcomes are kept.
        finishCalls(true);
        throw;
    }
    finishCalls(false);
    // After a full selection the next section reads the rows after it: the outcomes of this one are
    // written to their rows in groups meanwhile, and rows the gateway keeps faulting on never keep the
    // rows behind them from it. The end of the waiting rows sends the next section back to the first
    // one; before that, the rows show what the gateway answered.
    if (rows.size() >= m_global.QueryCnt) {
        resumeAfter = rows.last().integer(QStringLiteral("ID"));
        return;
    }
    m_steps.ApplyPendingOutcomes(mk);
}

bool TSendLoop::readRow(int kind, const TStoreRecord& row, TBatchKey& key, QByteArray& bytes)
{
    const bool sms = kind == KindSms;
    const qint64 id = row.integer(QStringLiteral("ID"));
    const TMessageKind mk = MessageKindOf(kind);
    const QVariant delay = row.value(QStringLiteral("DelayDate"));
    const std::optional<QVariant> when = ReadDelayDate(delay);
    if (!when) {
        // Sending it at once would be wrong, and every later pass would meet it again.
        const QString text = delay.toString().left(40);
        m_steps.MarkFailed(mk, id, QStringLiteral("定时时间无法识别:") + text);
        m_steps.Metrics().RowsFailed(kind, TEngineMetrics::FailReason::UnreadableSchedule, 1);
        WriteLog(QStringLiteral("定时时间无法识别,标记失败:ID=") + QString::number(id) +
                 QStringLiteral(" DelayDate=") + text);
        return false;
    }
    key.delayDate = *when;
    // Texts lose what no transport can carry, alike on every transport.
    const QString ext = row.text(QStringLiteral("ExtCode"));
    key.extCode = StripUncarriable(ext);
    bool stripped = key.extCode != ext;
    if (sms) {
        const QString content = row.text(QStringLiteral("sContent"));
        key.content = StripUncarriable(content);
        stripped |= key.content != content;
    } else {
        const QString title = row.text(QStringLiteral("sTitle"));
        key.title = StripUncarriable(title);
        stripped |= key.title != title;
        bytes = row.bytes(QStringLiteral("bContent"));
        key.hash = Sha1Hex(bytes, bytes.size());
    }
    if (stripped) {
        // Once per row, not at every try of a row the gateway keeps faulting on.
        QSet<qint64>& logged = m_cleanedLogged[sms ? 0 : 1];
        if (logged.size() >= 100000)
            logged.clear();
        if (!logged.contains(id)) {
            logged.insert(id);
            WriteLog(QStringLiteral("去除无法发送的字符:ID=") + QString::number(id));
        }
    }
    return true;
}

TBatch TSendLoop::withDeadline(const TBatch& batch)
{
    // A call never outlives the lease: another engine may take the lease over when it expires.
    const auto deadline = m_steps.CallDeadline();
    if (!deadline)
        throw TLeaseLapsed{};
    TBatch stamped = batch;
    stamped.deadline = *deadline;
    return stamped;
}

void TSendLoop::sendBatch(const TBatch& unstamped)
{
    const TBatch batch = withDeadline(unstamped);
    qint64 call = 0;
    if (!m_steps.BeginCall(batch.kind, batch.ids, call))
        throw TJournalHeld{};
    QString answer;
    try {
        const TCallDeadline deadline(batch.deadline);
        answer = m_transport.Submit(batch);
    } catch (const std::exception& e) {
        submitFailed(batch, call, e);
        return;
    }
    answered(batch, call, answer);
}

void TSendLoop::startCall(const TBatch& batch)
{
    // A batch waits for calls in flight to end: while the window is full, and while one of them carries
    // a phone of its own (messages to one phone leave in the order of their rows).
    const QStringList phones = batch.phones.split(QLatin1Char(','));
    const auto sharesPhone = [&] {
        return std::any_of(phones.cbegin(), phones.cend(),
                           [&](const QString& p) { return m_phonesInFlight.contains(p); });
    };
    while (!m_inFlight.isEmpty() && (m_inFlight.size() >= m_window || sharesPhone()))
        finishCall();
    const TBatch stamped = withDeadline(batch);
    qint64 call = 0;
    if (!m_steps.BeginCall(batch.kind, batch.ids, call))
        throw TJournalHeld{};
    if (!m_pool)
        m_pool = std::make_unique<TCallPool>(m_window, [this](const TBatch& b) {
            const TCallDeadline deadline(b.deadline);
            return m_transport.Submit(b);
        });
    m_pool->Start(call, stamped);
    m_inFlight.insert(call, stamped);
    for (const QString& p : phones)
        ++m_phonesInFlight[p];
}

void TSendLoop::finishCall()
{
    TCallPool::Result result = m_pool->Next();
    const TBatch batch = m_inFlight.take(result.call);
    for (const QString& p : batch.phones.split(QLatin1Char(','))) {
        const auto it = m_phonesInFlight.find(p);
        if (it != m_phonesInFlight.end() && --*it <= 0)
            m_phonesInFlight.erase(it);
    }
    if (!result.failure) {
        answered(batch, result.call, result.answer);
        return;
    }
    try {
        std::rethrow_exception(result.failure);
    } catch (const std::exception& e) {
        submitFailed(batch, result.call, e);
    }
}

void TSendLoop::finishCalls(bool quietly)
{
    // Every call in flight ends with its outcome handled, whatever ends the section.
    bool unreachable = false;
    while (!m_inFlight.isEmpty()) {
        try {
            finishCall();
        } catch (const TGatewayUnreachable&) {
            unreachable = true;
        }
    }
    if (unreachable && !quietly)
        throw TGatewayUnreachable{};
}

void TSendLoop::answered(const TBatch& batch, qint64 call, const QString& answer)
{
    const QString prefix = m_transport.Texts().sendPrefix(batch.kind);
    gatewayAnswered();
    const bool accepted = IsValidValue(answer, VkInteger);
    m_steps.Metrics().Answered(batch.kind, batch.count, accepted);
    if (accepted) {
        m_faults.Accepted(batch.kind, batch.ids);
        batchAccepted();
    } else {
        m_faults.Forget(batch.kind, batch.ids);
    }
    try {
        m_steps.RecordOutcome(call, batch.kind, accepted, answer, batch.ids);
        WriteLog(prefix + (accepted ? QStringLiteral("成功") : QStringLiteral("失败")) + QLatin1Char(':') +
                 QString::number(batch.count) + QStringLiteral(" RET=") + answer);
    } catch (const std::exception& e) {
        WriteLog(prefix + QStringLiteral("失败:") + ErrorText(e));
        return;
    }
    // The outcomes whose records reached the disk meanwhile, this one's or earlier ones.
    applyReady(prefix);
    if (const int pause = m_transport.PauseAfter(answer); pause > 0)
        m_steps.WaitSeconds(pause);
}

void TSendLoop::applyReady(const QString& prefix)
{
    try {
        m_steps.ApplyReadyOutcomes();
    } catch (const std::exception& e) {
        // They stay pending and are written before the next selection.
        WriteLog(prefix + QStringLiteral("失败:") + ErrorText(e));
    }
}

void TSendLoop::submitFailed(const TBatch& batch, qint64 call, const std::exception& e)
{
    const QString prefix = m_transport.Texts().sendPrefix(batch.kind);
    const QString why = ErrorText(e);
    const bool unknown = IsUnknownOutcome(e);
    if (unknown) {
        // The request reached the gateway and no answer says what became of it: the gateway may have
        // taken the batch. Logged with its IDs, whatever the episode.
        try {
            m_steps.UnknownOutcome(call, batch.kind, batch.ids, why);
        } catch (const std::exception& store) {
            WriteLog(prefix + QStringLiteral("失败:") + ErrorText(store));
        }
        applyReady(prefix);
    }
    if (IsConnectionFailure(e)) {
        if (!unknown)
            m_steps.EndCall(call); // nothing reached the gateway
        logFailure(m_unreachable, prefix + QStringLiteral("失败:"), why);
        throw TGatewayUnreachable{};
    }
    // Anything else came with an answer: the gateway is there.
    gatewayAnswered();
    if (unknown)
        return; // an answer that cannot be read
    // A fault: this batch is what the gateway cannot take, or it cannot take any just now.
    const int tries = m_faults.Faulted(batch.kind, batch.ids);
    logFailure(m_faulting, prefix + QStringLiteral("失败:"), why);
    if (!m_faults.Exhausted(tries)) {
        m_steps.EndCall(call);
        return;
    }
    try {
        m_steps.RecordOutcome(call, batch.kind, false, why, batch.ids);
        m_steps.Metrics().RowsFailed(batch.kind, TEngineMetrics::FailReason::FaultTries, batch.count);
        WriteLog(prefix + QStringLiteral("失败:") + QString::number(batch.count) +
                 QStringLiteral(" 故障%1次,不再重试 RET=").arg(tries) + why);
    } catch (const std::exception& store) {
        WriteLog(prefix + QStringLiteral("失败:") + ErrorText(store));
    }
    applyReady(prefix);
}

void TSendLoop::gatewayAnswered()
{
    if (m_unreachable.End() > 0)
        WriteLog(m_transport.Texts().startupPrefix + QStringLiteral("网关恢复连接"));
}

void TSendLoop::batchAccepted()
{
    // A single fault among accepted batches was logged whole; a run of them ends with its count.
    if (const int faults = m_faulting.End(); faults > 1)
        WriteLog(m_transport.Texts().startupPrefix +
                 QStringLiteral("网关恢复接受发送,此前连续故障%1次").arg(faults));
}

bool TSendLoop::receiveIfDue(int kind, std::chrono::steady_clock::time_point& last)
{
    const auto interval =
        std::chrono::microseconds(std::llround(static_cast<double>(m_global.SleepRev) * 1e6 * TimeScale()));
    const auto now = std::chrono::steady_clock::now();
    if (now < last + interval)
        return true;
    last = now;
    if (m_steps.Terminated())
        return false;
    receive(kind);
    return !m_steps.Terminated();
}

void TSendLoop::receive(int kind)
{
    if (!m_steps.HoldsLease())
        return;
    try {
        if (m_steps.ConnectDatabase()) {
            m_transport.Receive(m_steps, kind);
            gatewayAnswered();
        }
    } catch (const std::exception& e) {
        const QString why = ErrorText(e);
        const bool unreachable = IsConnectionFailure(e);
        // The gateway forgets what it hands out: an answer given up on or unreadable may have carried
        // messages that are now lost. Told for every such call.
        const bool lost = m_transport.ReceiveForgets() && IsUnknownOutcome(e);
        if (lost)
            WriteLog(m_transport.Texts().receiveError(kind) + QStringLiteral("接收结果未知,可能丢失:") + why);
        if (unreachable) {
            // Logged once for its episode, by whichever call met it first.
            logFailure(m_unreachable, m_transport.Texts().receiveError(kind), why);
        } else {
            // Anything but the store's failure came with the gateway's answer.
            if (!dynamic_cast<const TStoreFailure*>(&e))
                gatewayAnswered();
            if (!lost)
                WriteLog(m_transport.Texts().receiveError(kind) + why);
        }
        m_steps.WaitSeconds(10);
    }
    m_steps.Sleep(m_global.SleepX);
}
