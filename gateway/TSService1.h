#pragma once
// Client of the gateway's SOAP service `SService1` (SOAP 1.1, rpc/encoded). Arguments are wire values:
// the callers apply the conventions (see SService1Args.h). Every method returns the service's text or
// throws TGatewayError.

#include "TSoapCaller.h"

#include <QString>

#include <memory>

class THttpClient;

class TSService1
{
public:
    TSService1(std::shared_ptr<THttpClient> http, const QString& endpoint, const QString& ns);

    QString HelloWorld();
    QString SendSms(const QString& CorpID, const QString& PassWord, const QString& Phones,
                    const QString& sContent, const QString& ExtCode, const QString& DelayDate,
                    const QString& sType, int RECNO);
    QString Reg(const QString& CorpID, const QString& PassWord, const QString& CorpName,
                const QString& LinkMan, const QString& Tel, const QString& Mobile, const QString& Email,
                const QString& Memo, int RecNO);
    QString GetReg(const QString& CorpID, const QString& PassWord, int RecNO);
    QString UpdatePassWord(const QString& CorpID, const QString& OldPass, const QString& NewPass, int RecNO);
    QString UnReg(const QString& CorpID, const QString& PassWord, int RecNO);
    QString Balance(const QString& CorpID, const QString& PassWord, int RecNO);
    QString GetSMS(const QString& CorpID, const QString& PassWord, int RecNO);
    QString ChargeUp(const QString& CorpID, const QString& PassWord, const QString& CardNO,
                     const QString& CardPass, int CardType, int RecNO);
    QString AgentChangeAccount(const QString& LoginName, const QString& LoginPwd, const QString& CorpID,
                               int SMS, int MMS, int RecNO);
    QString SendMMS(const QString& CorpID, const QString& PassWord, const QString& Phones,
                    const QString& BContent, const QString& sTitle, const QString& ExtCode,
                    const QString& DelayDate, const QString& sType, int RecNO);
    QString GetMMS(const QString& CorpID, const QString& PassWord, int RecNO);
    QString AgentMakeAccount(const QString& LoginName, const QString& LoginPwd, const QString& CorpName,
                             const QString& LinkMan, const QString& Tel, const QString& Mobile,
                             const QString& Email, const QString& Memo, const QString& CorpID,
                             const QString& Pass, int RecNO);
    QString GetReportSMS(const QString& CorpID, const QString& PassWord, int RecNO);
    QString GetReportMMS(const QString& CorpID, const QString& PassWord, int RecNO);

    const TSoapCaller& caller() const { return caller_; }

    // "urn:QvServerSoap-SService1#": the SOAPAction of an operation is this followed by its name.
    static const QString ActionPrefix;
    // The endpoint when the address is empty, and its service description's location.
    static const QString DefaultAddress;
    static const QString DefaultDescriptionAddress;

private:
    QString call(const char* operation, const QStringList& values);

    TSoapCaller caller_;
};

// Binds `SService1` at `address` (empty: the default). With `useDescription` the endpoint comes from the
// description at that address (service "SService1", port "SService1Port"). Without `http` the client
// gets its own HTTP client with default settings: no proxy, no credentials.
std::unique_ptr<TSService1> GetSService1(bool useDescription, const QString& address,
                                         std::shared_ptr<THttpClient> http = nullptr);
