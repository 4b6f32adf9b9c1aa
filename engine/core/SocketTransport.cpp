/*
 * Drives the gateway's stored procedures through the data module: CallGetProc fills a dataset for
 * the login and the receives, CallProc returns a submission's answer and ExecProc acknowledges
 * each received message. CheckAccount retries until the login dataset names a registered account,
 * Submit hands the phones over as a list, and Receive stores each row and then acknowledges it by
 * its ID.
 */
#include "SocketTransport.h"

#include "DailyLog.h"
#include "EngineSteps.h"
#include "Global.h"
#include "TClientDataSet.h"
#include "TDM.h"
#include "TGatewayProcs.h"

TSocketTransport::TSocketTransport()
    : TTransport({QString(), QStringLiteral("短信发送="), QStringLiteral("发送彩信="), QStringLiteral("发送"),
                  QStringLiteral("发送彩信"), QStringLiteral("短信接收="), QStringLiteral("彩信接收=")})
{
}

// Outcomes: a stop flag ends at once with false; a failed or inactive login waits 60 seconds and
// retries; an empty dataset or a Flag of 0 returns whatever WaitSeconds(120) returns; any
// exception from reading the dataset waits 10 seconds and retries.
bool TSocketTransport::CheckAccount(TEngineSteps& steps)
{
    const TGlobal& g = steps.global();
    for (;;) {
        if (g.IsStop)
            return false;
        TClientDataSet account;
        try {
            // The reason of a failed call (unreachable, TLS, an unreadable answer) goes into the log line.
            QString reason;
            try {
                DM->CallGetProc(TGatewayProcs::LoginEngine(g.CorpID, g.CorpPWD), account);
            } catch (const std::exception& e) {
                // Closing makes active() false, so a raised call takes the same 60-second retry
                // path as a dataset that never opened.
                account.close();
                reason = QStringLiteral(":") + ErrorText(e);
            }
            if (!account.active()) {
                WriteLog(QStringLiteral("连接失败，等待60s重试") + reason);
                if (!steps.WaitSeconds(60))
                    return false;
                continue;
            }
            if (account.isEmpty()) {
                WriteLog(QStringLiteral("账户不存在或密码错误"));
                // Returns rather than retrying, so the caller decides after the wait.
                return steps.WaitSeconds(120);
            }
            account.first();
            if (account.fieldByName(QStringLiteral("Flag")).toInt() == 0) {
                WriteLog(QStringLiteral("账户未注册"));
                return steps.WaitSeconds(120);
            }
            WriteLog(QStringLiteral("账户检查成功"));
            return true;
        } catch (const std::exception& e) {
            WriteLog(QStringLiteral("账户检查失败") + ErrorText(e));
            if (!steps.WaitSeconds(10))
                return false;
        }
    }
}

QString TSocketTransport::Submit(const TBatch& batch)
{
    const TGlobal& g = *Global;
    // "a,b" becomes ["a", "b"]; an empty phones text becomes one empty element, as QString::split
    // keeps empty parts.
    const QStringList phones = batch.phones.split(QLatin1Char(','));
    // A failed call raises, as over the other transports, instead of becoming an "Err:" answer that
    // would mark the rows failed: rows of a call that never reached the gateway stay waiting.
    if (batch.kind == KindSms)
        return DM->CallProc(TGatewayProcs::SmsSend(g.CorpID, g.CorpPWD, batch.key.content,
                                                   batch.key.delayDate, batch.key.extCode, phones));
    return DM->CallProc(TGatewayProcs::MmsSend(g.CorpID, g.CorpPWD, batch.key.title, batch.bytes,
                                               batch.key.delayDate, batch.key.extCode, phones));
}

int TSocketTransport::PauseAfter(const QString& answer) const
{
    // An answer starting "Err:" or of 17 characters or more gives a 5-second pause; otherwise 0.
    return answer.startsWith(QLatin1String("Err:")) || answer.size() > 16 ? 5 : 0;
}

void TSocketTransport::Receive(TEngineSteps& steps, int kind)
{
    const TGlobal& g = steps.global();
    const bool sms = kind == KindSms;
    const TMessageKind mk = MessageKindOf(kind);
    TClientDataSet rows;
    try {
        // Only connection failures propagate to the caller; every other exception ends in the
        // inactive-dataset path below.
        DM->CallGetProc(sms ? TGatewayProcs::GetSms(g.CorpID, g.CorpPWD)
                            : TGatewayProcs::GetMms(g.CorpID, g.CorpPWD),
                        rows);
    } catch (const std::exception& e) {
        // An unreachable gateway is the loop's to log, once for the episode; any other failure leaves
        // the dataset closed.
        if (IsConnectionFailure(e))
            throw;
        rows.close();
    }
    // A dataset that did not open is logged, then 10 seconds are waited before returning with
    // nothing stored.
    if (!rows.active()) {
        WriteLog(sms ? QStringLiteral("GetSMS=ErrNil") : QStringLiteral("GetMMS=ErrNil"));
        steps.WaitSeconds(10);
        return;
    }
    // Each listed field is copied by name, in list order, into the stored row; the two kinds read
    // different field sets.
    static const QStringList smsFields = {QStringLiteral("Phone"),   QStringLiteral("sContent"),
                                          QStringLiteral("iDate"),   QStringLiteral("SP"),
                                          QStringLiteral("CorpId"),  QStringLiteral("Cell"),
                                          QStringLiteral("ExtCode"), QStringLiteral("sendDate")};
    static const QStringList mmsFields = {QStringLiteral("Phone"),    QStringLiteral("sTitle"),
                                          QStringLiteral("bContent"), QStringLiteral("iLen"),
                                          QStringLiteral("iDate"),    QStringLiteral("CorpId"),
                                          QStringLiteral("Cell"),     QStringLiteral("SP"),
                                          QStringLiteral("ExtCode"),  QStringLiteral("SendDate")};
    int stored = 0;
    // Every stored message is acknowledged, so the gateway keeps what was not stored: no spool here.
    for (rows.first(); !rows.eof(); rows.next()) {
        TIncomingRow row;
        for (const QString& name : sms ? smsFields : mmsFields)
            row.append({name, rows.fieldByName(name)});
        // The row is inserted before its acknowledgment: if the insert raises, the loop ends and
        // this row is never acknowledged, while rows earlier in the loop already were.
        steps.InsertIncoming(mk, row);
        ++stored;
        const QVariant id = rows.fieldByName(QStringLiteral("ID"));
        // If the acknowledgment raises after the insert, the message is stored but stays at the
        // gateway, so a later receive may fetch it again.
        DM->ExecProc(sms ? TGatewayProcs::GetSmsUd(g.CorpID, id) : TGatewayProcs::GetMmsUd(g.CorpID, id));
    }
    if (stored > 0)
        WriteLog(QStringLiteral("成功接收") + QString::number(stored) +
                 (sms ? QStringLiteral("条短信") : QStringLiteral("条彩信")));
}
