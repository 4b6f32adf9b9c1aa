/*
 * Builds the TProcCall of each gateway stored procedure: a procedure name, a variant array of
 * parameters and an iType, which is 1 only for PP_LoginEngine. Texts become variant texts, and
 * most calls put a Null third, after the corporation id and password. After the scheduled time and
 * extension code, the send procedures append sendConstants and then the phone numbers joined by
 * commas. AccountQuery returns SQL text for GetSql instead of a call, and IsAccepted judges a send
 * procedure's result text.
 */
#include "TGatewayProcs.h"

#include "TextUtils.h"

#include <QDateTime>

namespace {

TRoVariant text(const QString& value)
{
    return TRoVariant::makeText(value);
}

// The items are wrapped through TRoVariant::makeArray with its default code and lower bound.
TProcCall call(const char* name, const QList<TRoVariant>& items, std::int64_t iType = 0)
{
    return {QLatin1String(name), TRoVariant::makeArray(items), iType};
}

// The three constants of the send procedures; their meaning is the gateway's.
QList<TRoVariant> sendConstants()
{
    return {TRoVariant::makeByte(0), TRoVariant::makeByte(10), TRoVariant::makeByte(0)};
}

} // namespace

TRoVariant TGatewayProcs::ScheduledTime(const QVariant& delayDate)
{
    // An invalid or null QVariant means immediate sending and travels as Null.
    if (!delayDate.isValid() || delayDate.isNull())
        return TRoVariant::makeNull();
    // Stores without a date type hand over text; a value that is no date-time travels as delivered, so that
    // a scheduled message is never turned into an immediate one.
    const QDateTime when = delayDate.toDateTime();
    return when.isValid() ? TRoVariant::makeDateTime(when) : TRoVariant::fromQVariant(delayDate);
}

TProcCall TGatewayProcs::LoginEngine(const QString& corpId, const QString& corpPwd)
{
    return call("PP_LoginEngine", {text(corpId), text(corpPwd)}, 1);
}

TProcCall TGatewayProcs::GetSms(const QString& corpId, const QString& corpPwd)
{
    return call("PP_GetSMS", {text(corpId), text(corpPwd), TRoVariant::makeNull()});
}

TProcCall TGatewayProcs::GetMms(const QString& corpId, const QString& corpPwd)
{
    return call("PP_GetMMS", {text(corpId), text(corpPwd), TRoVariant::makeNull()});
}

TProcCall TGatewayProcs::SmsSend(const QString& corpId, const QString& corpPwd, const QString& content,
                                 const QVariant& delayDate, const QString& extCode, const QStringList& phones)
{
    // The parameter order is id, password, Null, content, scheduled time, extension code, the
    // three constants, then the phones as one text, with two numbers separated by a single comma.
    return call("PP_SMSSend", QList<TRoVariant>{text(corpId), text(corpPwd), TRoVariant::makeNull(),
                                                text(content), ScheduledTime(delayDate), text(extCode)} +
                                  sendConstants() + QList<TRoVariant>{text(phones.join(QLatin1Char(',')))});
}

TProcCall TGatewayProcs::MmsSend(const QString& corpId, const QString& corpPwd, const QString& title,
                                 const QByteArray& content, const QVariant& delayDate, const QString& extCode,
                                 const QStringList& phones, LengthType lengthType)
{
    // The 32-bit form casts the byte count; the 64-bit form sends it unchanged.
    const TRoVariant length = lengthType == LengthType::Int32
                                  ? TRoVariant::makeInt32(static_cast<std::int32_t>(content.size()))
                                  : TRoVariant::makeInt64(content.size());
    // The parameter order is id, password, Null, title, the Sha1Hex text over the whole content,
    // its length, the content bytes, scheduled time, extension code, the constants, then the
    // phones.
    return call("PP_MMSSend",
                QList<TRoVariant>{text(corpId), text(corpPwd), TRoVariant::makeNull(), text(title),
                                  text(Sha1Hex(content, content.size())), length,
                                  TRoVariant::makeBytes(content), ScheduledTime(delayDate), text(extCode)} +
                    sendConstants() + QList<TRoVariant>{text(phones.join(QLatin1Char(',')))});
}

TProcCall TGatewayProcs::GetSmsUd(const QString& corpId, const QVariant& id)
{
    // The id is converted as delivered, so its variant type follows the QVariant type of the
    // received column.
    return call("PP_GetSMS_UD", {text(corpId), TRoVariant::fromQVariant(id)});
}

TProcCall TGatewayProcs::GetMmsUd(const QString& corpId, const QVariant& id)
{
    return call("PP_GetMMS_UD", {text(corpId), TRoVariant::fromQVariant(id)});
}

TProcCall TGatewayProcs::Reg(const QString& companyId, const QString& password, const QString& companyName,
                             const QString& contact, const QString& telephone, const QString& mobile,
                             const QString& email, const QString& remark)
{
    // Registration puts the Null third, after the new company id and password.
    return call("PP_Reg", {text(companyId), text(password), TRoVariant::makeNull(), text(companyName),
                           text(contact), text(telephone), text(mobile), text(email), text(remark)});
}

TProcCall TGatewayProcs::UnReg(const QString& corpId, const QString& corpPwd)
{
    return call("PP_UnReg", {text(corpId), text(corpPwd), TRoVariant::makeNull()});
}

TProcCall TGatewayProcs::Card(const QString& corpId, const QString& corpPwd, const QString& cardNumber,
                              const QString& cardPassword, std::uint8_t cardType)
{
    // The card type goes as a Byte variant.
    return call("PP_CARD", {text(corpId), text(corpPwd), TRoVariant::makeNull(), text(cardNumber),
                            text(cardPassword), TRoVariant::makeByte(cardType)});
}

TProcCall TGatewayProcs::UpdPwd(const QString& corpId, const QString& oldPassword, const QString& newPassword)
{
    // There is no Null placeholder here: the old and new passwords follow the id directly.
    return call("PP_UpdPwd", {text(corpId), text(oldPassword), text(newPassword)});
}

QString TGatewayProcs::AccountQuery(const QString& corpId, const QString& corpPwd)
{
    QString pwd = corpPwd;
    // The password is embedded in a quoted SQL literal, so each single quote is doubled: a'b
    // becomes a''b.
    pwd.replace(QLatin1Char('\''), QLatin1String("''"));
    // The id is quoted by QuoteSqlText, and the password goes through Hashbytes('md5', ...) to be
    // compared with PwdX; TOP 1 limits the answer to one row.
    return QStringLiteral("SELECT TOP 1 * FROM Account WHERE CorpID = ") + QuoteSqlText(corpId) +
           QStringLiteral(" AND PwdX=Hashbytes('md5','") + pwd + QStringLiteral("')");
}

bool TGatewayProcs::IsAccepted(const QString& ret)
{
    // Whether the text counts as an integer is left entirely to IsValidValue with VkInteger.
    return IsValidValue(ret, VkInteger);
}
