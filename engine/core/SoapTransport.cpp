/*
 * Talks to the gateway's SOAP service obtained from DM->BindSService1(), passing the corporation
 * ID and most texts through SoapHexText and the password as the stored PWDMD5. CheckAccount
 * retries the Balance call until it is accepted, Submit maps a batch onto SendSms or SendMMS, and
 * PauseAfter asks for a 10-second pause after a suspect answer. Receive first stores what is
 * spooled, then fetches from GetSMS or GetMMS under the receive timeout.
 */
#include "SoapTransport.h"

#include "DailyLog.h"
#include "EngineSteps.h"
#include "Global.h"
#include "IncomingRecords.h"
#include "SService1Args.h"
#include "TDM.h"
#include "TSService1.h"
#include "TextUtils.h"

#include <QDateTime>

TSoapTransport::TSoapTransport()
    : TTransport({QStringLiteral("SOAP"), QStringLiteral("SOAP短信发送="), QStringLiteral("SOAP彩信发送= "),
                  QStringLiteral("SOAP 发送"), QStringLiteral("SOAP 发送彩信"),
                  QStringLiteral("SOAP短信接收="), QStringLiteral("SOAP彩信接收=")})
{
}

// Loops until Balance answers with text starting "SMS"; any other answer or an exception is logged
// and followed by a 60-second wait. The result is false only when that wait returns false.
bool TSoapTransport::CheckAccount(TEngineSteps& steps)
{
    const TGlobal& g = steps.global();
    for (;;) {
        QString failure;
        try {
            const QString result = DM->BindSService1()->Balance(SoapHexText(g.CorpID), g.PWDMD5, g.RecNo);
            if (result.startsWith(QLatin1String("SMS"))) {
                WriteLog(QStringLiteral("SOAP 账户检查成功"));
                return true;
            }
            failure = result;
        } catch (const std::exception& e) {
            failure = ErrorText(e);
        }
        WriteLog(QStringLiteral("SOAP 账户检查失败:") + failure);
        if (!steps.WaitSeconds(60))
            return false;
    }
}

QString TSoapTransport::ScheduledTimeText(const QVariant& delayDate)
{
    // A null delay date gives an empty string, not hex of an empty text.
    if (delayDate.isNull())
        return {};
    // One fixed form whatever the machine's locale: a gateway reads no month names, two-digit years or
    // zone names. Midnight travels as the date alone.
    const QDateTime at = delayDate.toDateTime().toLocalTime();
    // A time of exactly 00:00:00 sends only the yyyy-MM-dd form; any other time goes through
    // WireTimeText.
    const QString text =
        at.time() == QTime(0, 0) ? at.date().toString(QStringLiteral("yyyy-MM-dd")) : WireTimeText(at);
    return SoapHexText(text);
}

QString TSoapTransport::Submit(const TBatch& batch)
{
    const TGlobal& g = *Global;
    auto soap = DM->BindSService1();
    const QString when = ScheduledTimeText(batch.key.delayDate);
    // Any kind other than KindSms is sent as MMS, with the bytes through SoapContent and the title
    // hex encoded.
    if (batch.kind == KindSms)
        return soap->SendSms(SoapHexText(g.CorpID), g.PWDMD5, SoapHexText(batch.phones),
                             SoapHexText(batch.key.content), SoapHexText(batch.key.extCode), when,
                             SoapSendType, g.RecNo);
    return soap->SendMMS(SoapHexText(g.CorpID), g.PWDMD5, SoapHexText(batch.phones), SoapContent(batch.bytes),
                         SoapHexText(batch.key.title), SoapHexText(batch.key.extCode), when, SoapSendType,
                         g.RecNo);
}

int TSoapTransport::PauseAfter(const QString& answer) const
{
    // A "Fail..." answer or any answer of 17 characters or more gives 10 seconds; a short answer
    // such as "0" gives 0.
    return answer.startsWith(QLatin1String("Fail")) || answer.size() > 16 ? 10 : 0;
}

void TSoapTransport::Receive(TEngineSteps& steps, int kind)
{
    const TGlobal& g = steps.global();
    const TMessageKind mk = MessageKindOf(kind);
    // Spooled messages are stored even when CanTakeIncoming then refuses, but that early return
    // skips the count's log line.
    int stored = steps.StoreSpooled(mk);
    if (!steps.CanTakeIncoming(mk))
        return;
    QString ret;
    {
        // Set before the binding, which hands its client the timeouts of the moment.
        const TDM::TCallTimeout timeout(*DM, g.HttpReceiveTimeout);
        auto soap = DM->BindSService1();
        ret = kind == KindSms ? soap->GetSMS(SoapHexText(g.CorpID), g.PWDMD5, g.RecNo)
                              : soap->GetMMS(SoapHexText(g.CorpID), g.PWDMD5, g.RecNo);
    }
    // Empty means nothing waiting; a non-empty answer under 20 characters is taken as an error
    // code, logged, then 10 seconds are waited. Longer answers are decoded as records.
    if (!ret.isEmpty() && ret.size() < 20) {
        WriteLog((kind == KindSms ? QStringLiteral("SOAP 接收失败 RET=")
                                  : QStringLiteral("SOAP 接收彩信失败 RET=")) +
                 ret);
        steps.WaitSeconds(10);
    } else if (!ret.isEmpty()) {
        const QStringList records = DecodeSoapRecords(ret);
        const TParsedIncoming fetched = kind == KindSms ? ParseSoapSms(records) : ParseSoapMms(records);
        stored += steps.StoreFetched(mk, fetched, TEngineSteps::OnStoreError::LogAndStop,
                                     QStringLiteral("SOAP 接收失败 S="));
    }
    // The count covers both the spooled and the freshly fetched messages.
    if (stored > 0)
        WriteLog(QStringLiteral("SOAP 成功接收") + QString::number(stored) +
                 (kind == KindSms ? QStringLiteral("条短信") : QStringLiteral("条彩信")));
}
