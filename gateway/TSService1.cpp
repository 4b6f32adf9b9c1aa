/*
 * Maps each SService1 operation onto one SOAP 1.1 rpc/encoded call. Every public method packs its
 * arguments into a list of strings in the operation's parameter order and passes it to call with
 * the operation's name. call looks up the operation's definition and has the TSoapCaller build and
 * send the request. GetSService1 resolves the endpoint, either directly or from the service
 * description, and makes a default HTTP client when none is given.
 */
#include "TSService1.h"

#include "Global.h"
#include "THttpClient.h"
#include "TServiceDescription.h"

const QString TSService1::ActionPrefix = QStringLiteral("urn:QvServerSoap-SService1#");
const QString TSService1::DefaultAddress = QStringLiteral("http://localhost:9912/soap?service=SService1");
const QString TSService1::DefaultDescriptionAddress = QStringLiteral("http://localhost:9912/soap");

namespace {

// Decimal text with no grouping: 42 becomes "42" and -7 becomes "-7". Every integer argument goes
// on the wire this way.
QString num(int v)
{
    return QString::number(v);
}

// The namespace of the operations' elements. It is the setting SoapNamespace when a settings
// object exists and that setting is not empty, otherwise the fixed fallback.
QString soapNamespace()
{
    return Global && !Global->SoapNamespace.isEmpty() ? Global->SoapNamespace
                                                      : QStringLiteral("http://tempuri.org/");
}

} // namespace

// The HTTP client goes to the caller as a shared pointer, so bindings made over one client share
// it and its kept-alive connections.
TSService1::TSService1(std::shared_ptr<THttpClient> http, const QString& endpoint, const QString& ns)
    : caller_(std::move(http), TSoapCaller::Binding::RpcEncoded11, endpoint, ns, ActionPrefix)
{
}

// The name must be in the service's operation table: Q_ASSERT checks this only in debug builds.
QString TSService1::call(const char* operation, const QStringList& values)
{
    const TSoapOperationDef* op = FindSoapOperation(SService1Operations(), QString::fromLatin1(operation));
    Q_ASSERT(op);
    return caller_.invoke(*op, values);
}

QString TSService1::HelloWorld()
{
    return call("HelloWorld", {});
}

QString TSService1::SendSms(const QString& CorpID, const QString& PassWord, const QString& Phones,
                            const QString& sContent, const QString& ExtCode, const QString& DelayDate,
                            const QString& sType, int RECNO)
{
    // Eight values in the operation's order, with RECNO last as decimal text. The other operations
    // end with their record number in the same way.
    return call("SendSms", {CorpID, PassWord, Phones, sContent, ExtCode, DelayDate, sType, num(RECNO)});
}

QString TSService1::Reg(const QString& CorpID, const QString& PassWord, const QString& CorpName,
                        const QString& LinkMan, const QString& Tel, const QString& Mobile,
                        const QString& Email, const QString& Memo, int RecNO)
{
    return call("Reg", {CorpID, PassWord, CorpName, LinkMan, Tel, Mobile, Email, Memo, num(RecNO)});
}

QString TSService1::GetReg(const QString& CorpID, const QString& PassWord, int RecNO)
{
    return call("GetReg", {CorpID, PassWord, num(RecNO)});
}

QString TSService1::UpdatePassWord(const QString& CorpID, const QString& OldPass, const QString& NewPass,
                                   int RecNO)
{
    return call("UpdatePassWord", {CorpID, OldPass, NewPass, num(RecNO)});
}

QString TSService1::UnReg(const QString& CorpID, const QString& PassWord, int RecNO)
{
    return call("UnReg", {CorpID, PassWord, num(RecNO)});
}

QString TSService1::Balance(const QString& CorpID, const QString& PassWord, int RecNO)
{
    return call("Balance", {CorpID, PassWord, num(RecNO)});
}

QString TSService1::GetSMS(const QString& CorpID, const QString& PassWord, int RecNO)
{
    return call("GetSMS", {CorpID, PassWord, num(RecNO)});
}

QString TSService1::ChargeUp(const QString& CorpID, const QString& PassWord, const QString& CardNO,
                             const QString& CardPass, int CardType, int RecNO)
{
    return call("ChargeUp", {CorpID, PassWord, CardNO, CardPass, num(CardType), num(RecNO)});
}

QString TSService1::AgentChangeAccount(const QString& LoginName, const QString& LoginPwd,
                                       const QString& CorpID, int SMS, int MMS, int RecNO)
{
    return call("AgentChangeAccount", {LoginName, LoginPwd, CorpID, num(SMS), num(MMS), num(RecNO)});
}

QString TSService1::SendMMS(const QString& CorpID, const QString& PassWord, const QString& Phones,
                            const QString& BContent, const QString& sTitle, const QString& ExtCode,
                            const QString& DelayDate, const QString& sType, int RecNO)
{
    return call("SendMMS",
                {CorpID, PassWord, Phones, BContent, sTitle, ExtCode, DelayDate, sType, num(RecNO)});
}

QString TSService1::GetMMS(const QString& CorpID, const QString& PassWord, int RecNO)
{
    return call("GetMMS", {CorpID, PassWord, num(RecNO)});
}

QString TSService1::AgentMakeAccount(const QString& LoginName, const QString& LoginPwd,
                                     const QString& CorpName, const QString& LinkMan, const QString& Tel,
                                     const QString& Mobile, const QString& Email, const QString& Memo,
                                     const QString& CorpID, const QString& Pass, int RecNO)
{
    return call("AgentMakeAccount",
                {LoginName, LoginPwd, CorpName, LinkMan, Tel, Mobile, Email, Memo, CorpID, Pass, num(RecNO)});
}

QString TSService1::GetReportSMS(const QString& CorpID, const QString& PassWord, int RecNO)
{
    return call("GetReportSMS", {CorpID, PassWord, num(RecNO)});
}

QString TSService1::GetReportMMS(const QString& CorpID, const QString& PassWord, int RecNO)
{
    return call("GetReportMMS", {CorpID, PassWord, num(RecNO)});
}

std::unique_ptr<TSService1> GetSService1(bool useDescription, const QString& address,
                                         std::shared_ptr<THttpClient> http)
{
    // Surrounding spaces are dropped first, so a blank address picks the default just as an empty
    // one does: the description location with useDescription, otherwise the endpoint itself.
    QString addr = address.trimmed();
    if (addr.isEmpty())
        addr = useDescription ? TSService1::DefaultDescriptionAddress : TSService1::DefaultAddress;
    // Without a client, a new one is made with the settings' timeouts and no proxy; it then
    // carries every later call of the returned binding.
    if (!http)
        http = std::make_shared<THttpClient>();
    QString endpoint = addr;
    // A transport, HTTP or parse failure here throws TGatewayError before any binding is made.
    if (useDescription)
        endpoint = TServiceDescription::Load(*http, addr, QStringLiteral("SService1"),
                                             QStringLiteral("SService1Port"))
                       .endpoint;
    return std::make_unique<TSService1>(std::move(http), endpoint, soapNamespace());
}
