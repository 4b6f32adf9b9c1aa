/*
 * Sends each framed request of the binary channel as one HTTP POST and returns the answer's body.
 * Each dispatch rebuilds the client's options from the process settings and the referenced channel
 * settings, so InitServer's changes reach the next call.
 */
#include "THttpRoChannel.h"

#include "TDM.h"
#include "TGatewayError.h"
#include "THttpClient.h"
#include "TRoError.h"

const QString THttpRoChannel::DefaultTarget = QStringLiteral("http://localhost:9911/bin");

THttpRoChannel::THttpRoChannel(const TChannelSettings& settings)
    : settings_(settings), http_(std::make_unique<THttpClient>())
{
}

THttpRoChannel::~THttpRoChannel() = default;

QByteArray THttpRoChannel::dispatch(const QByteArray& request)
{
    THttpOptions options = THttpOptions::FromGlobal();
    options.userAgent = settings_.UserAgent;
    options.useSystemProxy = settings_.UseProxy;
    if (settings_.UseProxy) {
        options.proxyUser = settings_.ProxyUser;
        options.proxyPass = settings_.ProxyPass;
    }
    http_->setOptions(options);
    const QString target = settings_.TargetUrl.isEmpty() ? DefaultTarget : settings_.TargetUrl;
    try {
        const THttpReply reply = http_->post(target, request, {"Content-Type: application/octet-stream"});
        // A remote exception comes as a message body, usually with status 500: the message layer reads it.
        if (reply.body.isEmpty() && (reply.status < 200 || reply.status >= 300))
            throw TRoError(QStringLiteral("HTTP %1 from %2").arg(reply.status).arg(UrlForMessage(target)));
        return reply.body;
    } catch (const TGatewayError& e) {
        // Transport failures keep requestSent, which tells a call that never reached the gateway
        // from one that may have run there; the other kinds become a plain TRoError.
        if (e.kind() == TGatewayError::Kind::Transport)
            throw TRoTransportError(e.message(), e.requestSent());
        throw TRoError(e.message());
    }
}
