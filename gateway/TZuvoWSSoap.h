#pragma once
// Client of the gateway's web service `ZuvoWSSoap` (port `ZuvoWSSoap12`: SOAP 1.2, document/literal).
// All 25 operations in declaration order; integer results are typed. Every method throws TGatewayError
// for transport and HTTP errors, SOAP faults and unreadable answers.

#include "TSoapCaller.h"

#include <QString>

#include <memory>

class THttpClient;

class TZuvoWSSoap
{
public:
    // `descriptionAddress`: where the endpoint came from; a failed call makes the next binding reload it.
    TZuvoWSSoap(std::shared_ptr<THttpClient> http, const QString& endpoint, const QString& ns,
                const QString& descriptionAddress = {});

    QString HelloWorld();
    int BatchSend(const QString& CorpID, const QString& Pwd, const QString& Mobile, const QString& Content,
                  const QString& Cell, const QString& SendTime);
    QString GetReportFail(const QString& CorpID, const QString& Pwd, const QString& cell);
    int Reg(const QString& CorpID, const QString& Pwd, const QString& CorpName, const QString& LinkMan,
            const QString& Tel, const QString& Mobile, const QString& Email, const QString& Memo);
    int UpdPwd(const QString& CorpID, const QString& Pwd, const QString& NewPwd);
    int UpdReg(const QString& CorpID, const QString& Pwd, const QString& CorpName, const QString& LinkMan,
               const QString& Tel, const QString& Mobile, const QString& Email, const QString& Memo);
    int SelSum(const QString& CorpID, const QString& Pwd);
    int Send(const QString& CorpID, const QString& Pwd, const QString& Mobile, const QString& Content,
             const QString& Cell, const QString& SendTime);
    QString Get(const QString& CorpID, const QString& Pwd);
    int UnReg(const QString& CorpID, const QString& Pwd);
    int ChargeUp(const QString& CorpID, const QString& Pwd, const QString& CardNo, const QString& CardPwd);
    QString AgentChangeAccount(const QString& LoginName, const QString& LoginPwd, const QString& CorpID,
                               int SmsBalance, int MmsBalance);
    QString BalanceMMS(const QString& CorpID, const QString& Pwd);
    QString SendMMS(const QString& CorpID, const QString& Pwd, const QString& Mobile,
                    const QString& Base64Content, const QString& Title, const QString& ExtCode,
                    const QString& SendTime);
    QString BatchSendMMS(const QString& CorpID, const QString& Pwd, const QString& Mobiles,
                         const QString& Base64Content, const QString& Title, const QString& ExtCode,
                         const QString& SendTime);
    QString GetReportFailMMS(const QString& CorpID, const QString& Pwd, const QString& cell);
    QString GetMMS(const QString& CorpID, const QString& Pwd);
    QString ChargeUpMMS(const QString& CorpID, const QString& Pwd, const QString& CardNo,
                        const QString& CardPwd);
    QString AgentMakeAccount(const QString& LoginName, const QString& LoginPwd, const QString& CorpName,
                             const QString& LinkMan, const QString& Tel, const QString& Mobile,
                             const QString& Email, const QString& Memo, const QString& CorpID,
                             const QString& Pass);
    QString GetReportSMS(const QString& CorpID, const QString& Pwd);
    QString GetReportMMS(const QString& CorpID, const QString& Pwd);
    QString Send2(const QString& CorpID, const QString& Pwd, const QString& Mobile, const QString& Content,
                  const QString& Cell, const QString& SendTime);
    QString SendMMS2(const QString& CorpID, const QString& Pwd, const QString& Mobile,
                     const QString& Base64Content, const QString& Title, const QString& ExtCode,
                     const QString& SendTime);
    QString BatchSend2(const QString& CorpID, const QString& Pwd, const QString& Mobile,
                       const QString& Content, const QString& Cell, const QString& SendTime);
    QString BatchSendMMS2(const QString& CorpID, const QString& Pwd, const QString& Mobiles,
                          const QString& Base64Content, const QString& Title, const QString& ExtCode,
                          const QString& SendTime);

    const TSoapCaller& caller() const { return caller_; }

    static const QString DefaultDescriptionAddress; // http://localhost/WSS/ZuvoWS.asmx?WSDL
    static const QString DefaultAddress;            // the same without the query

private:
    QString call(const char* operation, const QStringList& values);
    int callInt(const char* operation, const QStringList& values);

    TSoapCaller caller_;
    QString descriptionAddress_;
};

// Binds `ZuvoWSSoap` at `address` (empty: the default). With `useDescription` the endpoint and the
// namespace come from the description at that address (service `ZuvoWS`, port `ZuvoWSSoap12`); without
// it `address` is the endpoint. Without `http` the client gets its own HTTP client with default settings
// (no proxy, no credentials).
std::unique_ptr<TZuvoWSSoap> GetZuvoWSSoap(bool useDescription, const QString& address,
                                           std::shared_ptr<THttpClient> http = nullptr);
