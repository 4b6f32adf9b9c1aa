/*
 * Serves the binary channel's DService1 calls from the sandbox store. ExecProc runs the procedures
 * that send or change accounts, GetProc returns data packets for login and message fetches, GetSql
 * knows only the panel's account query, and GetValue knows only SELECT 1. Procedure parameters
 * come as one array variant read by position through Params. When the object holds a refusal,
 * every call answers with it before reading its arguments. Row sets are built with
 * TDataPacketWriter: fields first, then rows in the same column order, then the bytes wrapped as a
 * variant.
 */
#include "TSandboxDService1.h"

#include "TDataPacketWriter.h"
#include "TRoVariant.h"
#include "TSandboxStore.h"
#include "TextUtils.h"

#include <QDateTime>
#include <QRegularExpression>

namespace {

using Kind = TDataPacketWriter::Kind;
using Result = TSandboxStore::Result;

// Answer texts shared by several procedures.
const QString Ok = QStringLiteral("OK");
const QString BadLogin = QStringLiteral("Fail:账号或密码错误");
const QString BadParams = QStringLiteral("Fail:参数错误");
const QString Unsupported = QStringLiteral("Fail:不支持");

// How many queued messages one receive call delivers.
constexpr int SmsPerFetch = 100;
constexpr int MmsPerFetch = 20;

// The parameter array's elements; a missing element reads as Null.
struct Params
{
    // A reference to the caller's list, so a Params must not outlive the variant it reads.
    const QList<TRoVariant>& items;

    // Indexes past the end give Null; for a two-element array, at(5) is Null.
    TRoVariant at(qsizetype i) const { return i < items.size() ? items[i] : TRoVariant::makeNull(); }
    QString text(qsizetype i) const { return at(i).toString(); }
};

// Only the full date-time form is accepted. An empty text, or a date without its time, becomes a
// Null field in the packet.
QVariant dateOrNull(const QString& text)
{
    if (text.isEmpty())
        return {};
    const QDateTime when = QDateTime::fromString(text, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    return when.isValid() ? QVariant(when) : QVariant();
}

// Empty texts become Null fields rather than empty strings.
QVariant textOrNull(const QString& text)
{
    return text.isEmpty() ? QVariant() : QVariant(text);
}

// The scheduled time as the journal keeps it: empty for Null, a date-time in the sandbox's format.
QString scheduledText(const TRoVariant& v)
{
    // Both Null and empty variants mean the message is not scheduled.
    if (v.isNull() || v.isEmpty())
        return {};
    // Date variants use the same pattern the SOAP side accepts for DelayDate; any other kind is
    // taken as text without a check.
    if (v.code() == TRoVariant::Date)
        return v.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    return v.toString();
}

// The writer's bytes wrapped as a byte variant, the form Ret carries for GetProc and GetSql.
TRoVariant packet(const TDataPacketWriter& writer)
{
    return TRoVariant::makeBytes(writer.toBytes());
}

} // namespace

// The port is ignored; any SQL other than the account query is answered Unsupported in sErr.
void TSandboxDService1::GetSql(const QString& Sql, std::int32_t, QString& sErr, TRoVariant& Ret)
{
    if (refusal_) {
        sErr = *refusal_;
        return;
    }
    sErr = accountQuery(Sql, Ret);
}

// Nothing is executed, and Ret is 0 in both cases.
void TSandboxDService1::ExecSql(const QString&, std::int32_t, QString& sErr, std::int32_t& Ret)
{
    sErr = refusal_ ? *refusal_ : Unsupported;
    Ret = 0;
}

// Ret is set only on success; each failure is reported in sErr alone.
void TSandboxDService1::GetValue(const QString& Sql, std::int32_t, QString& sErr, TRoVariant& Ret)
{
    if (refusal_) {
        sErr = *refusal_;
        return;
    }
    // Only the framing probe's statement is known.
    if (Sql.trimmed().compare(QLatin1String("SELECT 1"), Qt::CaseInsensitive) != 0) {
        sErr = Unsupported;
        return;
    }
    sErr = Ok;
    Ret = TRoVariant::makeInt32(1);
}

// Here sErr stays OK whenever the array is valid and the procedure is known; the procedure's own
// outcome, a refusal included, goes in Ret. An unknown name sets sErr and leaves Ret as the caller
// passed it.
void TSandboxDService1::ExecProc(const QString& ProcName, const TRoVariant& Param, std::int64_t,
                                 std::int32_t Port, QString& sErr, QString& Ret)
{
    sErr = Ok;
    if (refusal_) {
        Ret = *refusal_;
        return;
    }
    if (!Param.isArray()) {
        sErr = BadParams;
        return;
    }
    const Params p{Param.items()};
    const QString corp = p.text(0);
    // Procedure names match without regard to case.
    const auto is = [&](const char* name) {
        return ProcName.compare(QLatin1String(name), Qt::CaseInsensitive) == 0;
    };

    if (is("PP_SMSSend") || is("PP_MMSSend")) {
        Ret = submit(ProcName, Param.items(), Port);
    } else if (is("PP_GetSMS_UD") || is("PP_GetMMS_UD")) {
        // Parameter 1 is the queue id from GetProc's ID column; a false result from the store is
        // answered with the no-such-message failure.
        const bool done = is("PP_GetSMS_UD") ? store_.ackSms(corp, p.at(1).toInt64())
                                             : store_.ackMms(corp, p.at(1).toInt64());
        Ret = done ? Ok : QStringLiteral("Fail:无此消息");
    } else if (is("PP_Reg")) {
        TSandboxAccount info;
        info.corpName = p.text(3);
        info.linkMan = p.text(4);
        info.tel = p.text(5);
        info.mobile = p.text(6);
        info.email = p.text(7);
        info.memo = p.text(8);
        // An empty id is refused before the store is asked. Parameter 2 is not read. The password
        // arrives plain and is stored as its MD5 digest, the same form the SOAP side stores.
        Ret = corp.isEmpty() ? BadParams
              : store_.registerAccount(corp, Md5Hex(p.text(1)), info) == Result::Ok
                  ? Ok
                  : QStringLiteral("Fail:账号已存在");
    } else if (is("PP_UpdPwd")) {
        // Here the old password is plain text (checkPassword, not checkPasswordMd5), and the new
        // one is digested before it is stored.
        if (store_.checkPassword(corp, p.text(1)) != Result::Ok) {
            Ret = QStringLiteral("Fail:原密码错误");
        } else {
            store_.changePassword(corp, Md5Hex(p.text(2)));
            Ret = Ok;
        }
    } else if (is("PP_UnReg") || is("PP_CARD")) {
        // Both procedures share the password check on parameter 1 and answer a wrong one with the
        // login failure.
        if (store_.checkPassword(corp, p.text(1)) != Result::Ok) {
            Ret = BadLogin;
        } else if (is("PP_UnReg")) {
            Ret = store_.unregisterAccount(corp) == Result::Ok ? Ok : QStringLiteral("Fail:账户未注册");
        } else {
            qint64 amount = 0;
            // Card number and card password are at 3 and 4, and the type at 5, narrowed from a
            // 64-bit integer.
            Ret = store_.useCard(corp, p.text(3), p.text(4), static_cast<int>(p.at(5).toInt64()), amount) ==
                          Result::Ok
                      ? QStringLiteral("充值成功:%1").arg(amount)
                      : QStringLiteral("Fail:充值卡无效");
        }
    } else {
        sErr = QStringLiteral("Could not find stored procedure '%1'.").arg(ProcName);
    }
}

// An SMS has 10 parameters: content 3, schedule 4, extension code 5, phones 9. An MMS has 13:
// title 3, digest 4, length 5, bytes 6, schedule 7, extension code 8, phones 12. A wrong count is
// refused before the login check.
QString TSandboxDService1::submit(const QString& procName, const QList<TRoVariant>& items, std::int32_t port)
{
    const Params p{items};
    const bool mms = procName.compare(QLatin1String("PP_MMSSend"), Qt::CaseInsensitive) == 0;
    if (items.size() != (mms ? 13 : 10))
        return BadParams;
    TSandboxSubmission s;
    s.transport = QStringLiteral("bin");
    s.operation = mms ? QStringLiteral("PP_MMSSend") : QStringLiteral("PP_SMSSend");
    s.mms = mms;
    s.corpId = p.text(0);
    if (store_.checkPassword(s.corpId, p.text(1)) != Result::Ok)
        return BadLogin;
    s.phones = p.text(mms ? 12 : 9).split(QLatin1Char(','));
    for (const QString& phone : s.phones)
        if (!IsPhoneNumber(phone))
            return QStringLiteral("Fail:号码错误");
    if (mms) {
        s.title = p.text(3);
        const QByteArray bytes = p.at(6).toBytes();
        s.content = Sha1Hex(bytes, bytes.size());
        // For example, a 1000-byte body needs parameter 5 equal to 1000 and parameter 4 equal to
        // its SHA-1 exactly as Sha1Hex spells it.
        s.contentLength = bytes.size();
        // The digest and the length travel beside the content; a disagreement means a damaged message.
        if (p.at(6).code() != TRoVariant::ByteArray || p.text(4) != s.content ||
            p.at(5).toInt64() != s.contentLength)
            return QStringLiteral("Fail:内容错误");
        s.sendTime = scheduledText(p.at(7));
        s.extCode = p.text(8);
    } else {
        s.content = p.text(3);
        s.sendTime = scheduledText(p.at(4));
        s.extCode = p.text(5);
    }
    // The record number is the call's Port argument.
    s.recNo = port;
    qint64 batch = 0;
    // Store results map to answers as in the SOAP submit; any result not named reads as a login
    // failure.
    switch (store_.submit(s, batch)) {
    case Result::Ok:
        return QString::number(batch);
    case Result::NoBalance:
        return QStringLiteral("Fail:余额不足");
    case Result::NotRegistered:
        return QStringLiteral("Fail:账户未注册");
    default:
        return BadLogin;
    }
}

// The login check runs once, before the procedure is chosen. The fetches read the queue with peek,
// and messages are acknowledged one by one through ExecProc's PP_GetSMS_UD and PP_GetMMS_UD.
void TSandboxDService1::GetProc(const QString& ProcName, const TRoVariant& Param, std::int64_t, std::int32_t,
                                QString& sErr, TRoVariant& Ret)
{
    if (refusal_) {
        sErr = *refusal_;
        return;
    }
    if (!Param.isArray()) {
        sErr = BadParams;
        return;
    }
    const Params p{Param.items()};
    const QString corp = p.text(0);
    const Result login = store_.checkPassword(corp, p.text(1));
    const auto is = [&](const char* name) {
        return ProcName.compare(QLatin1String(name), Qt::CaseInsensitive) == 0;
    };

    if (is("PP_LoginEngine")) {
        // No row for an unknown account or a wrong password; Flag tells whether it is registered.
        TDataPacketWriter w;
        w.addField(QStringLiteral("CorpID"), Kind::WideString, 50);
        w.addField(QStringLiteral("Flag"), Kind::Int32);
        if (login == Result::Ok)
            w.addRow({corp, store_.account(corp)->registered ? 1 : 0});
        sErr = Ok;
        Ret = packet(w);
        return;
    }
    if (!is("PP_GetSMS") && !is("PP_GetMMS")) {
        sErr = QStringLiteral("Could not find stored procedure '%1'.").arg(ProcName);
        return;
    }
    // A bad login sets only sErr and leaves Ret as it was.
    if (login != Result::Ok) {
        sErr = BadLogin;
        return;
    }
    TDataPacketWriter w;
    // The declared fields fix the column order; each addRow below lists its values in exactly that
    // order.
    w.addField(QStringLiteral("ID"), Kind::Int32);
    w.addField(QStringLiteral("Phone"), Kind::WideString, 32);
    if (is("PP_GetSMS")) {
        w.addField(QStringLiteral("sContent"), Kind::WideMemo);
        w.addField(QStringLiteral("iDate"), Kind::DateTime);
        w.addField(QStringLiteral("SP"), Kind::WideString, 32);
        w.addField(QStringLiteral("CorpId"), Kind::WideString, 50);
        w.addField(QStringLiteral("Cell"), Kind::WideString, 32);
        w.addField(QStringLiteral("ExtCode"), Kind::WideString, 32);
        w.addField(QStringLiteral("sendDate"), Kind::DateTime);
        for (const TQueuedSms& q : store_.peekSms(corp, SmsPerFetch)) {
            const TIncomingSms& m = q.sms;
            // The queue id is narrowed to int for the Int32 ID column.
            w.addRow({static_cast<int>(q.id), m.phone, m.content, dateOrNull(m.receivedAt), textOrNull(m.sp),
                      corp, textOrNull(m.cell), textOrNull(m.extCode), dateOrNull(m.sendDate)});
        }
    } else {
        w.addField(QStringLiteral("sTitle"), Kind::WideString, 200);
        w.addField(QStringLiteral("bContent"), Kind::Blob);
        w.addField(QStringLiteral("iLen"), Kind::Int32);
        w.addField(QStringLiteral("iDate"), Kind::DateTime);
        w.addField(QStringLiteral("CorpId"), Kind::WideString, 50);
        w.addField(QStringLiteral("Cell"), Kind::WideString, 32);
        w.addField(QStringLiteral("SP"), Kind::WideString, 32);
        w.addField(QStringLiteral("ExtCode"), Kind::WideString, 32);
        w.addField(QStringLiteral("SendDate"), Kind::DateTime);
        for (const TQueuedMms& q : store_.peekMms(corp, MmsPerFetch)) {
            const TIncomingMms& m = q.mms;
            // Unlike the SOAP GetMMS, the content goes as raw bytes in a Blob column with its
            // length beside it.
            w.addRow({static_cast<int>(q.id), m.phone, m.title, m.content, static_cast<int>(m.content.size()),
                      dateOrNull(m.receivedAt), corp, textOrNull(m.cell), textOrNull(m.sp),
                      textOrNull(m.extCode), dateOrNull(m.sendDate)});
        }
    }
    sErr = Ok;
    Ret = packet(w);
}

// When the query does not match, the answer is Unsupported and ret is untouched. A match always
// answers OK with the full field list, with one row only when the password checks.
QString TSandboxDService1::accountQuery(const QString& sql, TRoVariant& ret)
{
    // The panel's account query is the only SQL the sandbox knows; the texts are taken out of it, never
    // run. The id arrives cleaned (no quote inside), the password with its quotes doubled.
    static const QRegularExpression query(
        QStringLiteral("^SELECT TOP 1 \\* FROM Account WHERE CorpID = '([^']*)' "
                       "AND PwdX=Hashbytes\\('md5','((?:[^']|'')*)'\\)$"),
        QRegularExpression::DotMatchesEverythingOption);
    // The whole text must match, anchored at both ends, so extra spaces or different case fail.
    const QRegularExpressionMatch m = query.match(sql);
    if (!m.hasMatch())
        return Unsupported;
    const QString corp = m.captured(1);
    // Undoes the SQL quoting; a captured a''b gives a'b.
    const QString pwd = m.captured(2).replace(QLatin1String("''"), QLatin1String("'"));

    TDataPacketWriter w;
    w.addField(QStringLiteral("CorpID"), Kind::WideString, 50);
    // Sixteen columns in all, matched position by position by the addRow below.
    for (const char* name : {"Balance", "Smscount"})
        w.addField(QLatin1String(name), Kind::Int32);
    w.addField(QStringLiteral("IsQM"), Kind::Int32);
    w.addField(QStringLiteral("QM"), Kind::WideString, 50);
    for (const char* name : {"SHCount", "FeeCount", "MMsBalance", "MMsCount", "MmsSHCount"})
        w.addField(QLatin1String(name), Kind::Int32);
    for (const char* name : {"CorpNameReg", "LinkManReg", "TelReg", "MobileReg", "EmailReg", "MemoReg"})
        w.addField(QLatin1String(name), Kind::WideString, 100);
    if (store_.checkPassword(corp, pwd) == Result::Ok) {
        const TSandboxAccount a = *store_.account(corp);
        int sms = 0;
        int mms = 0;
        // Any operation name containing MMS, in any case, counts as MMS: PP_MMSSend and SendMMS
        // do, SendSms counts as SMS.
        for (const TSandboxJournalEntry& e : store_.journal(corp))
            ++(e.operation.contains(QLatin1String("MMS"), Qt::CaseInsensitive) ? mms : sms);
        // The SMS count fills both Smscount and FeeCount; IsQM, SHCount and MmsSHCount are 0, and
        // QM is empty.
        w.addRow({a.corpId, static_cast<int>(a.smsBalance), sms, 0, QString(), 0, sms,
                  static_cast<int>(a.mmsBalance), mms, 0, a.corpName, a.linkMan, a.tel, a.mobile, a.email,
                  a.memo});
    }
    ret = packet(w);
    return Ok;
}
