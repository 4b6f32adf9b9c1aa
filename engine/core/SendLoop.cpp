#include "SendLoop.h"

#include "DailyLog.h"
#include "Global.h"
#include "TextUtils.h"
#include "TimeScale.h"

#include <cmath>

namespace {

// Thrown inside a send section when a stop request ends it before the next submission.
struct TSectionEnded
{
};

} // namespace

TSendLoop::TSendLoop(TEngineSteps& steps, TTransport& transport)
    : m_steps(steps), m_transport(transport), m_global(steps.global())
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
    if (startUp()) {
        auto lastSms = std::chrono::steady_clock::now();
        auto lastMms = lastSms;
        while (!m_steps.Terminated()) {
            if (!m_steps.ConnectDatabase())
                break;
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
    m_steps.Conn1().disconnect();
}

bool TSendLoop::sendSection(int kind)
{
    try {
        sendRows(kind);
        return true;
    } catch (const TSectionEnded&) {
        return false;
    } catch (const std::exception& e) {
        WriteLog(m_transport.Texts().sectionError(kind) + ErrorText(e));
    }
    return m_steps.WaitSeconds(30);
}

void TSendLoop::sendRows(int kind)
{
    const TMessageKind mk = MessageKindOf(kind);
    const QList<TStoreRecord> rows = m_steps.SelectBatch(mk);
    TBatchBuilder builder(kind);
    auto submit = [&](const TBatch& batch, bool pauseAfter) {
        if (m_steps.Terminated())
            throw TSectionEnded{};
        sendBatch(batch);
        if (m_steps.Terminated())
            throw TSectionEnded{};
        if (pauseAfter)
            m_steps.Sleep(m_global.SleepY);
    };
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
        key.extCode = row.text(QStringLiteral("ExtCode"));
        key.delayDate = NormalizeDelayDate(row.value(QStringLiteral("DelayDate")));
        QByteArray bytes;
        if (kind == KindSms) {
            key.content = row.text(QStringLiteral("sContent"));
        } else {
            key.title = row.text(QStringLiteral("sTitle"));
            bytes = row.bytes(QStringLiteral("bContent"));
            key.hash = Sha1Hex(bytes, bytes.size());
        }
        if (auto closed = builder.Add(id, CleanPhone(phone), key, bytes))
            submit(*closed, true);
    }
    if (auto last = builder.Finish())
        submit(*last, false);
}

bool TSendLoop::sendBatch(const TBatch& batch)
{
    const QString prefix = m_transport.Texts().sendPrefix(batch.kind);
    try {
        const QString answer = m_transport.Submit(batch);
        const bool accepted = IsValidValue(answer, VkInteger);
        m_steps.RecordOutcome(batch.kind, accepted, answer, batch.ids);
        WriteLog(prefix + (accepted ? QStringLiteral("成功") : QStringLiteral("失败")) + QLatin1Char(':') +
                 QString::number(batch.count) + QStringLiteral(" RET=") + answer);
        if (const int pause = m_transport.PauseAfter(answer); pause > 0)
            m_steps.WaitSeconds(pause);
        return accepted;
    } catch (const std::exception& e) {
        WriteLog(prefix + QStringLiteral("失败:") + ErrorText(e));
        return false;
    }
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
    try {
        if (m_steps.ConnectDatabase())
            m_transport.Receive(m_steps, kind);
    } catch (const std::exception& e) {
        WriteLog(m_transport.Texts().receiveError(kind) + ErrorText(e));
        m_steps.WaitSeconds(10);
    }
    m_steps.Sleep(m_global.SleepX);
}
