/*
 * Carries out the panel's account actions against the gateway, choosing the transport for each
 * call with TransportOf(m_settings). Each action trims and checks its inputs, and a failed check
 * ends the action through ShowInfo with the end flag. It then makes the gateway call inside
 * guarded, which turns transport errors and refusals into one message via failed. Only after that
 * call returns do saveAccount, or the clearing in Unregister, touch Setting.ini and m_settings, so
 * a refusal leaves both unchanged. Answers of the binary service and SService1 are checked against
 * "OK", those of the web service against 0.
 */
#include "AccountOperations.h"

#include "AccountCipher.h"
#include "GatewayTransport.h"
#include "Global.h"
#include "IniFile.h"
#include "SService1Args.h"
#include "TClientDataSet.h"
#include "TDM.h"
#include "TGatewayError.h"
#include "TGatewayProcs.h"
#include "TSService1.h"
#include "TZuvoWSSoap.h"
#include "TextUtils.h"

#include <stdexcept>

namespace {

// The acceptance text of the binary service and SService1; expectOk compares the whole answer to
// it exactly, so "ok" or "OK " counts as a refusal and is shown.
const QString ok = QStringLiteral("OK");

} // namespace

TAccountOperations::TAccountOperations(TGlobal& settings, TDM& dataModule, TPrompt& prompt)
    : m_settings(settings), m_dm(dataModule), m_prompt(prompt)
{
}

// Every gateway failure in this class comes through here, so each one ends the action the same way
// and nothing after the failing call runs.
void TAccountOperations::failed(const QString& text)
{
    ShowInfo(m_prompt, text, true);
    throw TActionEnded{}; // not reached: ShowInfo with the end-action flag throws
}

// Returns whatever the call returns, so one wrapper serves both the calls that only check an
// answer and those that hand back text; neither catch branch falls off the end, because failed
// does not return.
template <typename Call> auto TAccountOperations::guarded(Call&& call) -> decltype(call())
{
    // An unreachable gateway, an HTTP error, a fault or an unreadable answer: one message with the reason;
    // nothing has been changed yet.
    try {
        return call();
    } catch (const TGatewayError& e) {
        failed(e.message());
    } catch (const std::runtime_error& e) {
        failed(QString::fromUtf8(e.what()));
    }
}

void TAccountOperations::expectOk(const QString& answer)
{
    if (answer != ok)
        failed(answer);
}

// A refusal of the web service is shown as its bare code: an answer of -2 becomes the message
// "-2".
void TAccountOperations::expectZero(int answer)
{
    if (answer != 0)
        failed(QString::number(answer));
}

// An inactive data set means the query itself failed; an active but empty one means no account
// matched, which each caller handles on its own (Prefill silently, AccountInfo with "账户信息错误").
bool TAccountOperations::queryAccount(TClientDataSet& account)
{
    m_dm.GetSql(TGatewayProcs::AccountQuery(m_settings.CorpID, m_settings.CorpPWD), account);
    if (!account.active())
        ShowInfo(m_prompt, QStringLiteral("连接失败，请重试"));
    return account.active();
}

// Returns false only when Setting.ini cannot be written, after a message with the end flag. The
// file gets both values encrypted with sKey, while memory keeps the plain values plus the MD5 that
// most soap calls send as the password.
bool TAccountOperations::saveAccount(const QString& corpId, const QString& password)
{
    // Both keys in one write of the file: a failure leaves the file as it was, never a new CorpID with
    // the old password.
    TIniFile ini(m_settings.SettingsPath());
    if (!ini.writeStrings(TGlobal::Section, {{"CorpID", EncryptHexText(corpId, m_settings.sKey)},
                                             {"CorpPWD", EncryptHexText(password, m_settings.sKey)}})) {
        ShowInfo(m_prompt, QStringLiteral("保存失败:无法写入") + m_settings.SettingsPath(), true);
        return false;
    }
    // Memory changes only after the file write succeeded, so both hold the same account.
    m_settings.CorpID = corpId;
    m_settings.CorpPWD = password;
    m_settings.PWDMD5 = Md5Hex(password);
    return true;
}

TRegistration TAccountOperations::Prefill()
{
    TRegistration fields;
    // Without a CorpID there is nothing to ask the gateway about, and every field stays empty.
    if (m_settings.CorpID.isEmpty())
        return fields;
    fields.corpId = m_settings.CorpID;
    fields.password = m_settings.CorpPWD;
    switch (TransportOf(m_settings)) {
    case TTransport::Socket: {
        TClientDataSet account;
        // A failed query has already shown its message; an empty result just leaves the company
        // fields empty.
        if (!queryAccount(account) || account.isEmpty())
            break;
        const auto field = [&](const char* name) {
            return account.fieldByName(QLatin1String(name)).toString();
        };
        fields.corpName = field("CorpNameReg");
        fields.linkMan = field("LinkManReg");
        fields.tel = field("TelReg");
        fields.mobile = field("MobileReg");
        fields.email = field("EmailReg");
        fields.memo = field("MemoReg");
        break;
    }
    case TTransport::Soap:
        // Whatever goes wrong here only leaves fields empty: the user can still register.
        try {
            const QString text = DecodeSoapHexText(SoapService(m_dm)->GetReg(
                SoapHexText(m_settings.CorpID), m_settings.PWDMD5, m_settings.RecNo));
            // The answer holds the six company fields in dialog order, separated by "$$$$$":
            // "A$$$$$B" sets corpName to A and linkMan to B and leaves the other four empty;
            // pieces past the sixth are ignored.
            const QStringList pieces = text.split(QStringLiteral("$$$$$"));
            QString* targets[] = {&fields.corpName, &fields.linkMan, &fields.tel,
                                  &fields.mobile,   &fields.email,   &fields.memo};
            for (qsizetype i = 0; i < pieces.size() && i < 6; ++i)
                *targets[i] = pieces[i];
        } catch (const std::exception&) {
        }
        break;
    // The web service keeps no company data to offer, so only the account ID and password are
    // filled.
    case TTransport::WebService:
        break;
    }
    return fields;
}

bool TAccountOperations::Register(TRegistration& f)
{
    // The trimmed values are written back into the caller's fields, so the dialog shows, and
    // saveAccount stores, exactly what was sent.
    for (QString* text :
         {&f.corpId, &f.password, &f.corpName, &f.linkMan, &f.tel, &f.mobile, &f.email, &f.memo})
        *text = text->trimmed();
    // All conditions are evaluated up front, but the messages go out in this order and the first
    // one that applies ends the action: an empty mobile number gets "请输入手机号码" rather than the
    // format message.
    const struct
    {
        bool missing;
        const char* message;
    } checks[] = {
        {f.corpId.isEmpty(), "请输入企业号"},     {f.password.isEmpty(), "请输入密码"},
        {f.corpName.isEmpty(), "请输入企业名称"}, {f.linkMan.isEmpty(), "请输入联系人"},
        {f.mobile.isEmpty(), "请输入手机号码"},   {!IsPhoneNumber(f.mobile), "请输入正确手机号码"},
    };
    for (const auto& check : checks)
        if (check.missing)
            ShowInfo(m_prompt, QString::fromUtf8(check.message), true);

    // Any refusal or transport error ends the action inside guarded, so reaching saveAccount means
    // the gateway accepted the registration.
    guarded([&] {
        switch (TransportOf(m_settings)) {
        case TTransport::Socket: {
            expectOk(m_dm.ExecProc(TGatewayProcs::Reg(f.corpId, f.password, f.corpName, f.linkMan, f.tel,
                                                      f.mobile, f.email, f.memo)));
            break;
        }
        case TTransport::Soap: {
            // Here and in ChangePassword the plain password goes through SoapPassword; the other
            // soap calls send the stored PWDMD5.
            expectOk(SoapService(m_dm)->Reg(SoapHexText(f.corpId), SoapPassword(f.password),
                                            SoapHexText(f.corpName), SoapHexText(f.linkMan),
                                            SoapHexText(f.tel), SoapHexText(f.mobile), SoapHexText(f.email),
                                            SoapHexText(f.memo), m_settings.RecNo));
            break;
        }
        case TTransport::WebService: {
            expectZero(m_dm.BindZuvoWSSoap()->Reg(f.corpId, f.password, f.corpName, f.linkMan, f.tel,
                                                  f.mobile, f.email, f.memo));
            break;
        }
        }
    });
    saveAccount(f.corpId, f.password);
    ShowInfo(m_prompt, QStringLiteral("恭喜您注册成功"));
    return true;
}

bool TAccountOperations::Unregister()
{
    // Without an account there is nothing to remove, and the caller gets false without any
    // message.
    if (m_settings.CorpID.isEmpty())
        return false;
    if (!AskConfirm(m_prompt, QStringLiteral("你确定注销吗")))
        return false;
    guarded([&] {
        switch (TransportOf(m_settings)) {
        case TTransport::Socket: {
            expectOk(m_dm.ExecProc(TGatewayProcs::UnReg(m_settings.CorpID, m_settings.CorpPWD)));
            break;
        }
        case TTransport::Soap: {
            expectOk(SoapService(m_dm)->UnReg(SoapHexText(m_settings.CorpID), m_settings.PWDMD5,
                                              m_settings.RecNo));
            break;
        }
        case TTransport::WebService: {
            expectZero(m_dm.BindZuvoWSSoap()->UnReg(m_settings.CorpID, m_settings.CorpPWD));
            break;
        }
        }
    });
    // The keys stay in the file with empty values.
    TIniFile ini(m_settings.SettingsPath());
    // A failed write shows its message with the end flag and so stops before memory is cleared; by
    // then the gateway has already removed the account.
    if (!ini.writeStrings(TGlobal::Section, {{"CorpID", QString()}, {"CorpPWD", QString()}}))
        ShowInfo(m_prompt, QStringLiteral("保存失败:无法写入") + m_settings.SettingsPath(), true);
    m_settings.CorpID.clear();
    m_settings.CorpPWD.clear();
    m_settings.PWDMD5.clear();
    return true;
}

bool TAccountOperations::ChargeUp(QString& card, QString& cardPassword, bool mmsCard)
{
    card = card.trimmed();
    cardPassword = cardPassword.trimmed();
    // Either check ends the action, so the card is never sent with an empty number or password.
    if (card.isEmpty())
        ShowInfo(m_prompt, QStringLiteral("请输入充值卡"), true);
    if (cardPassword.isEmpty())
        ShowInfo(m_prompt, QStringLiteral("请输入充值密码"), true);
    // Socket and soap return their answer text directly; only the web service case leaves the
    // switch and reaches the code below.
    const QString result = guarded([&] {
        switch (TransportOf(m_settings)) {
        case TTransport::Socket:
            return m_dm.ExecProc(TGatewayProcs::Card(m_settings.CorpID, m_settings.CorpPWD, card,
                                                     cardPassword, mmsCard ? 1 : 0));
        case TTransport::Soap:
            return SoapService(m_dm)->ChargeUp(SoapHexText(m_settings.CorpID), m_settings.PWDMD5,
                                               SoapHexText(card), SoapHexText(cardPassword), mmsCard ? 1 : 0,
                                               m_settings.RecNo);
        case TTransport::WebService:
            break;
        }
        const auto ws = m_dm.BindZuvoWSSoap();
        // The MMS top-up answers with text and the SMS top-up with a number, which is turned into
        // text so both go through the same evaluation.
        return mmsCard
                   ? ws->ChargeUpMMS(m_settings.CorpID, m_settings.CorpPWD, card, cardPassword)
                   : QString::number(ws->ChargeUp(m_settings.CorpID, m_settings.CorpPWD, card, cardPassword));
    });
    // The answer is shown whatever it says; only the return value tells acceptance from refusal.
    ShowInfo(m_prompt, result);
    bool number = false;
    // A numeric answer is judged by its sign: " 100" gives 100 and true, "-3" gives false. Any
    // other text counts as accepted unless it starts with "Fail" or "Err:", so "Fail: card used"
    // gives false.
    const qint64 amount = result.trimmed().toLongLong(&number);
    if (number)
        return amount >= 0;
    return !result.startsWith(QLatin1String("Fail")) && !result.startsWith(QLatin1String("Err:"));
}

bool TAccountOperations::ChangePassword(QString& oldPassword, QString& newPassword, QString& repeated)
{
    oldPassword = oldPassword.trimmed();
    newPassword = newPassword.trimmed();
    repeated = repeated.trimmed();
    if (oldPassword.isEmpty())
        ShowInfo(m_prompt, QStringLiteral("请输入原密码"), true);
    if (newPassword.isEmpty())
        ShowInfo(m_prompt, QStringLiteral("请输入新密码"), true);
    // Compared after trimming, so "abc " and "abc" match.
    if (newPassword != repeated)
        ShowInfo(m_prompt, QStringLiteral("密码验证错误"), true);
    guarded([&] {
        switch (TransportOf(m_settings)) {
        case TTransport::Socket: {
            expectOk(m_dm.ExecProc(TGatewayProcs::UpdPwd(m_settings.CorpID, oldPassword, newPassword)));
            break;
        }
        case TTransport::Soap: {
            expectOk(SoapService(m_dm)->UpdatePassWord(SoapHexText(m_settings.CorpID),
                                                       SoapPassword(oldPassword), SoapPassword(newPassword),
                                                       m_settings.RecNo));
            break;
        }
        case TTransport::WebService: {
            expectZero(m_dm.BindZuvoWSSoap()->UpdPwd(m_settings.CorpID, oldPassword, newPassword));
            break;
        }
        }
    });
    // The account ID is unchanged; saveAccount writes it again together with the new password and
    // recomputes the MD5.
    saveAccount(m_settings.CorpID, newPassword);
    ShowInfo(m_prompt, QStringLiteral("修改密码成功"));
    return true;
}

QString TAccountOperations::AccountInfo(bool* refused)
{
    // Writes the flag only when the caller passed a pointer; it is set to false first, so every
    // early return with a message reports no refusal.
    const auto refusal = [&](bool is) {
        if (refused)
            *refused = is;
    };
    refusal(false);
    switch (TransportOf(m_settings)) {
    case TTransport::Socket: {
        TClientDataSet account;
        if (!queryAccount(account))
            return {};
        // The query ran but returned no row for this account.
        if (account.isEmpty()) {
            ShowInfo(m_prompt, QStringLiteral("账户信息错误"));
            return {};
        }
        const auto field = [&](const char* name) {
            return account.fieldByName(QLatin1String(name)).toString();
        };
        const QString crlf = QStringLiteral("\r\n");
        // One label per line with CRLF endings; IsQM is read as a number and any nonzero value
        // shows "是". Three line breaks end the SMS part, so the MMS lines, present only when
        // CanSendMMS is set, follow after two blank lines.
        QString text =
            QStringLiteral("短信剩余条数:") + field("Balance") + crlf + QStringLiteral("短信已发送总条数:") +
            field("Smscount") + crlf + QStringLiteral("是否服务器签名:") +
            (account.fieldByName(QStringLiteral("IsQM")).toLongLong() != 0 ? QStringLiteral("是")
                                                                           : QStringLiteral("否")) +
            crlf + QStringLiteral("服务器签名:") + field("QM") + crlf + QStringLiteral("短信起始审核条数:") +
            field("SHCount") + crlf + QStringLiteral("短信计费字数:") + field("FeeCount") + crlf + crlf +
            crlf;
        if (m_settings.CanSendMMS)
            text += QStringLiteral("彩信剩余条数:") + field("MMsBalance") + crlf +
                    QStringLiteral("彩信已发送总条数:") + field("MMsCount") + crlf +
                    QStringLiteral("彩信起始审核条数:") + field("MmsSHCount") + crlf;
        return text;
    }
    case TTransport::Soap: {
        const QString text = guarded([&] {
            return SoapService(m_dm)->Balance(SoapHexText(m_settings.CorpID), m_settings.PWDMD5,
                                              m_settings.RecNo);
        });
        // The soap text is returned unchanged, refusal included; the flag only marks it.
        refusal(text.startsWith(QLatin1String("Fail")) || text.startsWith(QLatin1String("Err:")));
        return text;
    }
    case TTransport::WebService:
        break;
    }
    // Reached only for the web service. The SMS balance is a number whose negative values mean
    // refusal; the MMS balance comes back as text and is appended as it is.
    return guarded([&] {
        const auto ws = m_dm.BindZuvoWSSoap();
        const int sms = ws->SelSum(m_settings.CorpID, m_settings.CorpPWD);
        const QString mms = ws->BalanceMMS(m_settings.CorpID, m_settings.CorpPWD);
        refusal(sms < 0);
        return QStringLiteral("短信剩余条数:") + QString::number(sms) + QStringLiteral("\r\n彩信剩余条数:") +
               mms + QStringLiteral("\r\n");
    });
}
