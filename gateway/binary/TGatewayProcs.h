#pragma once
// The gateway's stored procedures as the two programs call them: each "PP_" call with its parameter
// array, and the account query of the control panel.

#include "TRoVariant.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <cstdint>

// One stored-procedure call: its name, its parameter array (a variant array, lower bound 0) and iType.
struct TProcCall
{
    QString procName;
    TRoVariant param;
    std::int64_t iType = 0;
};

class TGatewayProcs
{
public:
    // How the MMS content length travels: the engine sends 32 bits, the MMS test send 64.
    enum class LengthType
    {
        Int32,
        Int64
    };

    // Run through GetProc.
    static TProcCall LoginEngine(const QString& corpId, const QString& corpPwd);
    static TProcCall GetSms(const QString& corpId, const QString& corpPwd);
    static TProcCall GetMms(const QString& corpId, const QString& corpPwd);

    // Run through ExecProc. `delayDate` is the row's or dialog's DelayDate: NULL for immediate sending.
    // `phones` are joined by "," with no blanks.
    static TProcCall SmsSend(const QString& corpId, const QString& corpPwd, const QString& content,
                             const QVariant& delayDate, const QString& extCode, const QStringList& phones);
    static TProcCall MmsSend(const QString& corpId, const QString& corpPwd, const QString& title,
                             const QByteArray& content, const QVariant& delayDate, const QString& extCode,
                             const QStringList& phones, LengthType lengthType = LengthType::Int32);
    // `id` is the received row's ID column as delivered.
    static TProcCall GetSmsUd(const QString& corpId, const QVariant& id);
    static TProcCall GetMmsUd(const QString& corpId, const QVariant& id);
    static TProcCall Reg(const QString& companyId, const QString& password, const QString& companyName,
                         const QString& contact, const QString& telephone, const QString& mobile,
                         const QString& email, const QString& remark);
    static TProcCall UnReg(const QString& corpId, const QString& corpPwd);
    // `cardType` 0 for an SMS card, 1 for an MMS card.
    static TProcCall Card(const QString& corpId, const QString& corpPwd, const QString& cardNumber,
                          const QString& cardPassword, std::uint8_t cardType);
    static TProcCall UpdPwd(const QString& corpId, const QString& oldPassword, const QString& newPassword);

    // The control panel's account query, run through GetSql.
    static QString AccountQuery(const QString& corpId, const QString& corpPwd);

    // A send procedure's result counts as accepted when it is an integer text.
    static bool IsAccepted(const QString& ret);

    // The scheduled time as it travels: Null, a date-time, or (not convertible) the value as delivered.
    static TRoVariant ScheduledTime(const QVariant& delayDate);
};
