#pragma once
// Runs one SOAP operation over HTTP: builds the envelope of its binding, posts it and reads the result.

#include "SoapOperations.h"
#include "SoapXml.h"

#include <QString>
#include <QStringList>

#include <memory>

class THttpClient;

class TSoapCaller
{
public:
    enum class Binding
    {
        RpcEncoded11, // SOAP 1.1, rpc/encoded, SOAPAction header
        DocLiteral12, // SOAP 1.2, document/literal, action in the Content-Type
    };

    TSoapCaller(std::shared_ptr<THttpClient> http, Binding binding, QString endpoint, QString ns,
                QString actionPrefix);

    const QString& endpoint() const { return endpoint_; }
    const QString& ns() const { return ns_; }
    THttpClient& http() const { return *http_; }

    // The operation's result text. Throws TGatewayError for transport and HTTP errors, SOAP faults and
    // answers that are not the operation's response.
    QString invoke(const TSoapOperationDef& op, const QStringList& values) const;
    // As invoke, for an operation whose result is a 32-bit integer.
    int invokeInt(const TSoapOperationDef& op, const QStringList& values) const;

    // The request and headers that invoke would send (wire checks in tests).
    QByteArray requestBody(const TSoapOperationDef& op, const QStringList& values) const;
    QList<QByteArray> requestHeaders(const TSoapOperationDef& op) const;

private:
    std::shared_ptr<THttpClient> http_;
    Binding binding_;
    QString endpoint_;
    QString ns_;
    QString actionPrefix_;
};
