/*
 * Drives the web-service transport for the send loop: the account check, batch submission, the
 * pause after an answer, and the fetch of incoming SMS or MMS. Each gateway call binds the SOAP
 * client afresh through DM, with the corporate ID and password from the global settings. Receive
 * first stores what the spool holds, then fetches only if the steps can take more.
 */
#include "WsTransport.h"

#include "DailyLog.h"
#include "EngineSteps.h"
#include "Global.h"
#include "IncomingRecords.h"
#include "TDM.h"
#include "TZuvoWSSoap.h"
#include "TextUtils.h"

#include <QDateTime>

TWsTransport::TWsTransport()
    : TTransport({QStringLiteral("WS"), QStringLiteral("WS短信发送="), QStringLiteral("WS彩信发送= "),
                  QStringLiteral("WS 发送"), QStringLiteral("WS 发送彩信"), QStringLiteral("WS短信接收="),
                  QStringLiteral("WS彩信接收=")})
{
}

bool TWsTransport::CheckAccount(TEngineSteps& steps)
{
    const TGlobal& g = steps.global();
    try {
        const int sum = DM->BindZuvoWSSoap()->SelSum(g.CorpID, g.CorpPWD);
        // A non-negative sum counts as success. A negative one is logged, and then the result of
        // the minute's wait is returned.
        if (sum >= 0) {
            WriteLog(QStringLiteral("WS 账户检查成功"));
            return true;
        }
        WriteLog(QStringLiteral("WS 账户检查失败:") + QString::number(sum));
        // A refused account does not stop the worker: it waits a minute and goes on.
        return steps.WaitSeconds(60);
    } catch (const std::exception& e) {
        WriteLog(QStringLiteral("WS 账户检查失败") + ErrorText(e));
        // A call that raises ends the check as failed, without waiting.
        return false;
    }
}

QString TWsTransport::ScheduledTimeText(const QVariant& delayDate)
{
    if (delayDate.isNull())
        return {};
    // The stored time is turned into local time first, then written as 14 digits from year to
    // second.
    return delayDate.toDateTime().toLocalTime().toString(QStringLiteral("yyyyMMddHHmmss"));
}

QString TWsTransport::Submit(const TBatch& batch)
{
    const TGlobal& g = *Global;
    auto ws = DM->BindZuvoWSSoap();
    const QString when = ScheduledTimeText(batch.key.delayDate);
    // SMS sends the text content, and MMS sends the bytes as Base64 with the title. An empty
    // `when` asks for sending at once.
    if (batch.kind == KindSms)
        return ws->BatchSend2(g.CorpID, g.CorpPWD, batch.phones, batch.key.content, batch.key.extCode, when);
    return ws->BatchSendMMS2(g.CorpID, g.CorpPWD, batch.phones,
                             BytesToBase64(batch.bytes, batch.bytes.size()), batch.key.title,
                             batch.key.extCode, when);
}

int TWsTransport::PauseAfter(const QString& answer) const
{
    // "Fail:3", or any answer over 16 characters, gives 10. A 10-character answer that does not
    // start with "Fail" gives 0.
    return answer.startsWith(QLatin1String("Fail")) || answer.size() > 16 ? 10 : 0;
}

void TWsTransport::Receive(TEngineSteps& steps, int kind)
{
    const TGlobal& g = steps.global();
    const TMessageKind mk = MessageKindOf(kind);
    int stored = steps.StoreSpooled(mk);
    // The spooled messages stay counted in `stored`. When the steps can take no more, both the
    // fetch and the closing log are skipped.
    if (!steps.CanTakeIncoming(mk))
        return;
    QString ret;
    {
        // Set before the binding, which hands its client the timeouts of the moment.
        const TDM::TCallTimeout timeout(*DM, g.HttpReceiveTimeout);
        auto ws = DM->BindZuvoWSSoap();
        ret = kind == KindSms ? ws->Get(g.CorpID, g.CorpPWD) : ws->GetMMS(g.CorpID, g.CorpPWD);
    }
    // An MMS fetch that answers "OK" means nothing is waiting. Any other answer under 20
    // characters is treated as an error code: for example "-3" (2 characters) is logged, and the
    // worker waits 10 seconds.
    const bool nothing = ret.isEmpty() || (kind != KindSms && ret == QLatin1String("OK"));
    if (!nothing && ret.size() < 20) {
        WriteLog(
            (kind == KindSms ? QStringLiteral("WS 接收失败 RET=") : QStringLiteral("WS 接收彩信失败 RET=")) +
            ret);
        steps.WaitSeconds(10);
    } else if (!nothing) {
        const TParsedIncoming fetched =
            kind == KindSms ? ParseWsSms(ret, g.CorpID) : ParseWsMms(ret, g.CorpID, g.HttpMaxResponse);
        for (const QString& error : fetched.errors)
            WriteLog(Texts().receiveError(kind) + error);
        // For SMS, a store error is logged and the rest are still stored. For MMS, a store error
        // is raised to the caller.
        stored += steps.StoreFetched(mk, fetched,
                                     kind == KindSms ? TEngineSteps::OnStoreError::LogAndContinue
                                                     : TEngineSteps::OnStoreError::Raise,
                                     QStringLiteral("WS 接收失败 S="));
    }
    if (stored > 0)
        WriteLog(QStringLiteral("WS 成功接收") + QString::number(stored) +
                 (kind == KindSms ? QStringLiteral("条短信") : QStringLiteral("条彩信")));
}
