#include "TSandboxServer.h"

#include "Global.h"
#include "TAdminEndpoint.h"
#include "TBinEndpoint.h"
#include "TBinFraming.h"
#include "TSService1Endpoint.h"
#include "TZuvoWSEndpoint.h"

#include <httplib.h>

#include <chrono>
#include <thread>

namespace {

std::unique_ptr<httplib::Server> makeServer(const QString& tlsCert, const QString& tlsKey)
{
    if (tlsCert.isEmpty())
        return std::make_unique<httplib::Server>();
    return std::make_unique<httplib::SSLServer>(tlsCert.toLocal8Bit().constData(),
                                                tlsKey.toLocal8Bit().constData());
}

} // namespace

TSandboxServer::TSandboxServer(TSandboxStore& store, const QString& ns, const QString& tlsCert,
                               const QString& tlsKey)
    : store_(store), ns_(ns), binFraming_(QLatin1String(TBinFraming::DefaultName)),
      binKey_(QLatin1String(TGlobal::DefaultBinKey)), http_(makeServer(tlsCert, tlsKey))
{
    // Without it every answer waits for the peer's delayed acknowledgement (about 40 ms on loopback).
    http_->set_tcp_nodelay(true);
    http_->set_keep_alive_max_count(100000);
    http_->set_keep_alive_timeout(15);
    http_->set_payload_max_length(256 * 1024 * 1024);
    TZuvoWSEndpoint::Mount(*this);
    TSService1Endpoint::Mount(*this);
    TAdminEndpoint::Mount(*this);
    TBinEndpoint::Mount(*this);
}

TSandboxServer::~TSandboxServer() = default;

bool TSandboxServer::isValid() const
{
    return http_->is_valid();
}

int TSandboxServer::bind(int port)
{
    if (port == 0)
        return http_->bind_to_any_port("127.0.0.1");
    return http_->bind_to_port("127.0.0.1", port) ? port : -1;
}

void TSandboxServer::listen()
{
    http_->listen_after_bind();
}

void TSandboxServer::stop()
{
    http_->stop();
}

void TSandboxServer::sendXml(httplib::Response& res, int status, TSoapVersion version, const QByteArray& xml)
{
    res.status = status;
    res.set_header("Cache-Control", status == 200 ? "private, max-age=0" : "private");
    res.set_content(xml.toStdString(), version == TSoapVersion::Soap12 ? "application/soap+xml; charset=utf-8"
                                                                       : "text/xml; charset=utf-8");
}

void TSandboxServer::sendFault(httplib::Response& res, TSoapVersion version, bool client, const QString& text)
{
    const QString code = version == TSoapVersion::Soap11
                             ? (client ? QStringLiteral("Client") : QStringLiteral("Server"))
                             : (client ? QStringLiteral("Sender") : QStringLiteral("Receiver"));
    sendXml(res, 500, version, BuildFaultResponse(version, code, text));
}

QString TSandboxServer::locationOf(const httplib::Request& req)
{
    QString host = QString::fromStdString(req.get_header_value("Host"));
    if (host.isEmpty())
        host = QStringLiteral("127.0.0.1");
    const QString scheme = req.ssl ? QStringLiteral("https://") : QStringLiteral("http://");
    return scheme + host + QString::fromStdString(req.path);
}

TSandboxServer::FaultOutcome TSandboxServer::applyFault(const QString& operation, TSoapVersion version,
                                                        httplib::Response& res)
{
    FaultOutcome out;
    const std::optional<TSandboxFault> f = faults_.take(operation);
    if (!f)
        return out;
    switch (f->kind) {
    case TSandboxFault::Kind::Delay:
        std::this_thread::sleep_for(std::chrono::milliseconds(f->delayMs));
        break;
    case TSandboxFault::Kind::Http500:
        res.status = 500;
        res.set_content("<html><body><h1>Internal Server Error</h1></body></html>", "text/html");
        out.answered = true;
        break;
    case TSandboxFault::Kind::SoapFault:
        sendFault(res, version, false,
                  f->text.isEmpty()
                      ? QStringLiteral("Server was unable to process request. ---> injected fault")
                      : f->text);
        out.answered = true;
        break;
    case TSandboxFault::Kind::Refusal:
        out.refusal = f->text.isEmpty() ? QStringLiteral("Fail:余额不足") : f->text;
        break;
    case TSandboxFault::Kind::Malformed: {
        QByteArray body = f->text.toUtf8();
        if (body.isEmpty()) {
            const QByteArray whole = BuildDocLiteralResponse(version, ns_, operation, QStringLiteral("1"));
            body = whole.left(whole.size() / 2);
        }
        sendXml(res, 200, version, body);
        out.answered = true;
        break;
    }
    case TSandboxFault::Kind::Drop:
        // Announces a longer body than it writes and gives up: the server closes the connection.
        res.status = 200;
        res.set_content_provider(
            4096, "text/xml; charset=utf-8",
            [](size_t, size_t, httplib::DataSink& sink) {
                sink.write("<?xml version=\"1.0\"", 19);
                return false;
            },
            nullptr);
        out.answered = true;
        break;
    }
    return out;
}
