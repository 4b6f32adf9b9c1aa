/*
 * Binds each operation of the ZuvoWSSoap service to a typed method. Each wrapper looks up its
 * definition by name in ZuvoWSOperations and passes its arguments as texts, in parameter order, to
 * a TSoapCaller fixed to the SOAP 1.2 document/literal binding. It returns either the result text
 * or its integer value. The private call and callInt share one error rule: any failure that is not
 * a SOAP fault drops the cached service description, so the next binding fetches it again.
 * GetZuvoWSSoap builds clients either from a plain endpoint address or from the port read out of a
 * service description.
 */
#include "TZuvoWSSoap.h"

#include "Global.h"
#include "TGatewayError.h"
#include "THttpClient.h"
#include "TServiceDescription.h"

const QString TZuvoWSSoap::DefaultDescriptionAddress =
    QStringLiteral("http://localhost/WSS/ZuvoWS.asmx?WSDL");
const QString TZuvoWSSoap::DefaultAddress = QStringLiteral("http://localhost/WSS/ZuvoWS.asmx");

TZuvoWSSoap::TZuvoWSSoap(std::shared_ptr<THttpClient> http, const QString& endpoint, const QString& ns,
                         const QString& descriptionAddress)
    : caller_(std::move(http), TSoapCaller::Binding::DocLiteral12, endpoint, ns, ns),
      descriptionAddress_(descriptionAddress)
{
}

QString TZuvoWSSoap::call(const char* operation, const QStringList& values)
{
    // Each wrapper passes a literal name that must match an entry of ZuvoWSOperations exactly; the
    // assertion checks this in debug builds.
    const TSoapOperationDef* op = FindSoapOperation(ZuvoWSOperations(), QString::fromLatin1(operation));
    Q_ASSERT(op);
    try {
        return caller_.invoke(*op, values);
    } catch (const TGatewayError& e) {
        // The service may have moved: the next binding reads its description again. A fault is an
        // answer of the service itself and keeps the description.
        if (e.kind() != TGatewayError::Kind::Fault && !descriptionAddress_.isEmpty())
            TServiceDescription::Forget(descriptionAddress_);
        // The exception is rethrown as it was, so callers see the same kind and message after the
        // cache entry is dropped.
        throw;
    }
}

int TZuvoWSSoap::callInt(const char* operation, const QStringList& values)
{
    const TSoapOperationDef* op = FindSoapOperation(ZuvoWSOperations(), QString::fromLatin1(operation));
    Q_ASSERT(op);
    try {
        return caller_.invokeInt(*op, values);
    } catch (const TGatewayError& e) {
        // Same rule as call. Here a non-fault error also includes an answer that is not an
        // integer, so that too makes the next binding reload the description.
        if (e.kind() != TGatewayError::Kind::Fault && !descriptionAddress_.isEmpty())
            TServiceDescription::Forget(descriptionAddress_);
        throw;
    }
}

QString TZuvoWSSoap::HelloWorld()
{
    // HelloWorld takes no arguments, so its operation definition must list no parameters to
    // satisfy the size check in TSoapCaller.
    return call("HelloWorld", {});
}

int TZuvoWSSoap::BatchSend(const QString& CorpID, const QString& Pwd, const QString& Mobile,
                           const QString& Content, const QString& Cell, const QString& SendTime)
{
    // Values are listed in the parameter order of the operation definition, because TSoapCaller
    // pairs them by position. Reordering this list would send each value under another element
    // name.
    return callInt("BatchSend", {CorpID, Pwd, Mobile, Content, Cell, SendTime});
}

QString TZuvoWSSoap::GetReportFail(const QString& CorpID, const QString& Pwd, const QString& cell)
{
    return call("GetReportFail", {CorpID, Pwd, cell});
}

int TZuvoWSSoap::Reg(const QString& CorpID, const QString& Pwd, const QString& CorpName,
                     const QString& LinkMan, const QString& Tel, const QString& Mobile, const QString& Email,
                     const QString& Memo)
{
    return callInt("Reg", {CorpID, Pwd, CorpName, LinkMan, Tel, Mobile, Email, Memo});
}

int TZuvoWSSoap::UpdPwd(const QString& CorpID, const QString& Pwd, const QString& NewPwd)
{
    return callInt("UpdPwd", {CorpID, Pwd, NewPwd});
}

int TZuvoWSSoap::UpdReg(const QString& CorpID, const QString& Pwd, const QString& CorpName,
                        const QString& LinkMan, const QString& Tel, const QString& Mobile,
                        const QString& Email, const QString& Memo)
{
    return callInt("UpdReg", {CorpID, Pwd, CorpName, LinkMan, Tel, Mobile, Email, Memo});
}

int TZuvoWSSoap::SelSum(const QString& CorpID, const QString& Pwd)
{
    return callInt("SelSum", {CorpID, Pwd});
}

int TZuvoWSSoap::Send(const QString& CorpID, const QString& Pwd, const QString& Mobile,
                      const QString& Content, const QString& Cell, const QString& SendTime)
{
    return callInt("Send", {CorpID, Pwd, Mobile, Content, Cell, SendTime});
}

QString TZuvoWSSoap::Get(const QString& CorpID, const QString& Pwd)
{
    return call("Get", {CorpID, Pwd});
}

int TZuvoWSSoap::UnReg(const QString& CorpID, const QString& Pwd)
{
    return callInt("UnReg", {CorpID, Pwd});
}

int TZuvoWSSoap::ChargeUp(const QString& CorpID, const QString& Pwd, const QString& CardNo,
                          const QString& CardPwd)
{
    return callInt("ChargeUp", {CorpID, Pwd, CardNo, CardPwd});
}

QString TZuvoWSSoap::AgentChangeAccount(const QString& LoginName, const QString& LoginPwd,
                                        const QString& CorpID, int SmsBalance, int MmsBalance)
{
    // The two balances travel as decimal text like every other argument, so 150 is sent as "150".
    return call("AgentChangeAccount",
                {LoginName, LoginPwd, CorpID, QString::number(SmsBalance), QString::number(MmsBalance)});
}

QString TZuvoWSSoap::BalanceMMS(const QString& CorpID, const QString& Pwd)
{
    return call("BalanceMMS", {CorpID, Pwd});
}

QString TZuvoWSSoap::SendMMS(const QString& CorpID, const QString& Pwd, const QString& Mobile,
                             const QString& Base64Content, const QString& Title, const QString& ExtCode,
                             const QString& SendTime)
{
    return call("SendMMS", {CorpID, Pwd, Mobile, Base64Content, Title, ExtCode, SendTime});
}

QString TZuvoWSSoap::BatchSendMMS(const QString& CorpID, const QString& Pwd, const QString& Mobiles,
                                  const QString& Base64Content, const QString& Title, const QString& ExtCode,
                                  const QString& SendTime)
{
    return call("BatchSendMMS", {CorpID, Pwd, Mobiles, Base64Content, Title, ExtCode, SendTime});
}

QString TZuvoWSSoap::GetReportFailMMS(const QString& CorpID, const QString& Pwd, const QString& cell)
{
    return call("GetReportFailMMS", {CorpID, Pwd, cell});
}

QString TZuvoWSSoap::GetMMS(const QString& CorpID, const QString& Pwd)
{
    return call("GetMMS", {CorpID, Pwd});
}

QString TZuvoWSSoap::ChargeUpMMS(const QString& CorpID, const QString& Pwd, const QString& CardNo,
                                 const QString& CardPwd)
{
    return call("ChargeUpMMS", {CorpID, Pwd, CardNo, CardPwd});
}

QString TZuvoWSSoap::AgentMakeAccount(const QString& LoginName, const QString& LoginPwd,
                                      const QString& CorpName, const QString& LinkMan, const QString& Tel,
                                      const QString& Mobile, const QString& Email, const QString& Memo,
                                      const QString& CorpID, const QString& Pass)
{
    return call("AgentMakeAccount",
                {LoginName, LoginPwd, CorpName, LinkMan, Tel, Mobile, Email, Memo, CorpID, Pass});
}

QString TZuvoWSSoap::GetReportSMS(const QString& CorpID, const QString& Pwd)
{
    return call("GetReportSMS", {CorpID, Pwd});
}

QString TZuvoWSSoap::GetReportMMS(const QString& CorpID, const QString& Pwd)
{
    return call("GetReportMMS", {CorpID, Pwd});
}

QString TZuvoWSSoap::Send2(const QString& CorpID, const QString& Pwd, const QString& Mobile,
                           const QString& Content, const QString& Cell, const QString& SendTime)
{
    return call("Send2", {CorpID, Pwd, Mobile, Content, Cell, SendTime});
}

QString TZuvoWSSoap::SendMMS2(const QString& CorpID, const QString& Pwd, const QString& Mobile,
                              const QString& Base64Content, const QString& Title, const QString& ExtCode,
                              const QString& SendTime)
{
    return call("SendMMS2", {CorpID, Pwd, Mobile, Base64Content, Title, ExtCode, SendTime});
}

QString TZuvoWSSoap::BatchSend2(const QString& CorpID, const QString& Pwd, const QString& Mobile,
                                const QString& Content, const QString& Cell, const QString& SendTime)
{
    return call("BatchSend2", {CorpID, Pwd, Mobile, Content, Cell, SendTime});
}

QString TZuvoWSSoap::BatchSendMMS2(const QString& CorpID, const QString& Pwd, const QString& Mobiles,
                                   const QString& Base64Content, const QString& Title, const QString& ExtCode,
                                   const QString& SendTime)
{
    return call("BatchSendMMS2", {CorpID, Pwd, Mobiles, Base64Content, Title, ExtCode, SendTime});
}

std::unique_ptr<TZuvoWSSoap> GetZuvoWSSoap(bool useDescription, const QString& address,
                                           std::shared_ptr<THttpClient> http)
{
    // Whitespace around the address is ignored. An empty address picks the default description
    // address or the default service address, according to useDescription.
    QString addr = address.trimmed();
    if (addr.isEmpty())
        addr = useDescription ? TZuvoWSSoap::DefaultDescriptionAddress : TZuvoWSSoap::DefaultAddress;
    // A null client is replaced by a new one with default settings. The same client serves the
    // description load and the returned object.
    if (!http)
        http = std::make_shared<THttpClient>();
    if (!useDescription) {
        // The namespace comes from Global's SoapNamespace only when Global exists and that setting
        // is non-empty; otherwise the tempuri namespace is used.
        const QString ns = Global && !Global->SoapNamespace.isEmpty() ? Global->SoapNamespace
                                                                      : QStringLiteral("http://tempuri.org/");
        return std::make_unique<TZuvoWSSoap>(std::move(http), addr, ns);
    }
    // Load may answer from its cache. That is why addr is handed to the client below: its failures
    // can then clear this entry.
    const TServicePort port =
        TServiceDescription::Load(*http, addr, QStringLiteral("ZuvoWS"), QStringLiteral("ZuvoWSSoap12"));
    // The client always speaks SOAP 1.2, so a non-SOAP-1.2 port is rejected. Its description is
    // also forgotten, so a later attempt fetches it again instead of reusing the cached copy.
    if (!port.soap12) {
        TServiceDescription::Forget(addr);
        throw TGatewayError(
            TGatewayError::Kind::Answer,
            QStringLiteral("port ZuvoWSSoap12 of the service description is not a SOAP 1.2 port"));
    }
    // Endpoint and namespace come from the port. Passing addr as descriptionAddress ties this
    // client's non-fault failures to that cache entry.
    return std::make_unique<TZuvoWSSoap>(std::move(http), port.endpoint, port.targetNamespace, addr);
}
