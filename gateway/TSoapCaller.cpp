/*
 * Turns an operation definition and its argument texts into an HTTP POST, and turns the reply into
 * a result text or a TGatewayError. requestBody and requestHeaders choose the envelope and the
 * action header from the binding given at construction. invoke posts both to the endpoint through
 * the shared HTTP client and reads the envelope. It then checks, in order, for an unreadable body,
 * a SOAP fault, a non-2xx status and a wrong response element. invokeInt parses the text that
 * invoke returns as an integer.
 */
#include "TSoapCaller.h"

#include "TGatewayError.h"
#include "THttpClient.h"
#include "TextUtils.h"

TSoapCaller::TSoapCaller(std::shared_ptr<THttpClient> http, Binding binding, QString endpoint, QString ns,
                         QString actionPrefix)
    : http_(std::move(http)), binding_(binding), endpoint_(std::move(endpoint)), ns_(std::move(ns)),
      actionPrefix_(std::move(actionPrefix))
{
}

QByteArray TSoapCaller::requestBody(const TSoapOperationDef& op, const QStringList& values) const
{
    // Arguments pair with parameters by position. When the list is too short, value(i) gives an
    // empty text for each missing argument.
    Q_ASSERT(values.size() == op.params.size());
    QList<TSoapArg> args;
    for (qsizetype i = 0; i < op.params.size(); ++i)
        args.append(TSoapArg{op.params[i].name, values.value(i), op.params[i].isInt});
    return binding_ == Binding::RpcEncoded11 ? BuildRpcEncodedRequest(ns_, op.name, args)
                                             : BuildDocLiteralRequest(ns_, op.name, args);
}

QList<QByteArray> TSoapCaller::requestHeaders(const TSoapOperationDef& op) const
{
    // The action is the prefix followed by the operation name, so prefix "urn:x/" and operation
    // "Send" give "urn:x/Send". Rpc/encoded sends it quoted in SOAPAction; document/literal sends
    // it as the action parameter of the Content-Type.
    const QByteArray action = (actionPrefix_ + op.name).toUtf8();
    if (binding_ == Binding::RpcEncoded11)
        return {"Content-Type: text/xml; charset=utf-8", "SOAPAction: \"" + action + '"'};
    return {"Content-Type: application/soap+xml; charset=utf-8; action=\"" + action + '"'};
}

QString TSoapCaller::invoke(const TSoapOperationDef& op, const QStringList& values) const
{
    const THttpReply reply = http_->post(endpoint_, requestBody(op, values), requestHeaders(op));
    const bool success = reply.status >= 200 && reply.status < 300;
    // Named only in an error: an answer that is read costs no parse of the address.
    const auto where = [this] { return UrlForMessage(endpoint_); };
    const auto httpError = [&] {
        return TGatewayError(
            TGatewayError::Kind::Http,
            QStringLiteral("%1: HTTP %2 from %3").arg(op.name).arg(reply.status).arg(where()));
    };

    TSoapReply soap;
    try {
        soap = ReadSoapReply(reply.body);
    } catch (const TGatewayError& e) {
        // An error page in place of an envelope: the status says more than the page.
        if (!success)
            throw httpError();
        // The service took the request; what it did with it cannot be read.
        throw TGatewayError(
            e.kind(), QStringLiteral("%1: unreadable answer from %2: %3").arg(op.name, where(), e.message()),
            true);
    }
    // A fault is reported before the status is checked, so its code and text win over a bare HTTP
    // error status.
    if (soap.isFault)
        throw TGatewayError(TGatewayError::Kind::Fault,
                            QStringLiteral("%1: SOAP fault %2: %3")
                                .arg(op.name, soap.faultCode, FaultSummary(soap.faultText)));
    if (!success)
        throw httpError();
    // The response element must be the operation name plus "Response", such as "SendResponse" for
    // "Send". Any other element is an Answer error, flagged true like the unreadable case.
    if (soap.responseName != op.name + QStringLiteral("Response"))
        throw TGatewayError(TGatewayError::Kind::Answer,
                            QStringLiteral("%1: unexpected answer element %2 from %3")
                                .arg(op.name, soap.responseName, where()),
                            true);
    return soap.result;
}

int TSoapCaller::invokeInt(const TSoapOperationDef& op, const QStringList& values) const
{
    const QString text = invoke(op, values);
    std::int32_t value = 0;
    // Whitespace around the answer is trimmed before parsing. At most the first 100 characters of
    // a bad answer go into the message.
    if (!TryStrToInt32(text.trimmed(), value))
        throw TGatewayError(
            TGatewayError::Kind::Answer,
            QStringLiteral("%1: the answer \"%2\" is not an integer").arg(op.name, text.left(100)), true);
    return value;
}
