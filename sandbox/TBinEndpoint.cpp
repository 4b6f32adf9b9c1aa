#include "TBinEndpoint.h"

#include "TBinFraming.h"
#include "TBinMessage.h"
#include "TDService1Dispatcher.h"
#include "TRoError.h"
#include "TSandboxDService1.h"
#include "TSandboxServer.h"

#include <httplib.h>

#include <chrono>
#include <thread>

namespace {

const char* const contentType = "application/octet-stream";

// What a fault names: the procedure of ExecProc and GetProc, the operation of the others. Empty when the
// request cannot be read, which the dispatcher then answers with an exception.
QString operationOf(const TBinMessage& message, const QByteArray& plain)
{
    try {
        TRoIncoming in = message.read(plain);
        if (in.messageName == QLatin1String("ExecProc") || in.messageName == QLatin1String("GetProc"))
            return in.body.readWideString();
        return in.messageName;
    } catch (const std::exception&) {
        return {};
    }
}

bool isException(const QByteArray& message)
{
    return message.size() > 6 && message[6] == static_cast<char>(TBinMessage::Exception);
}

void send(httplib::Response& res, const TBinFraming& framing, const QByteArray& message)
{
    res.status = isException(message) ? 500 : 200;
    res.set_content(framing.encode(message).toStdString(), contentType);
}

void answer(TSandboxServer& server, const httplib::Request& req, httplib::Response& res)
{
    const std::optional<TBinFraming>& framing = server.binCodec();
    const TBinMessage message;
    if (!framing) {
        res.status = 500;
        res.set_content("unknown framing", "text/plain");
        return;
    }
    QByteArray plain;
    try {
        plain = framing->decode(QByteArray::fromStdString(req.body), message.maxMessageSize);
    } catch (const TRoError& e) {
        // Another framing than ours: the client will not read this either, as with the real server.
        send(res, *framing,
             message.exception(QLatin1String(TDService1Dispatcher::ServerErrorClass), e.message(), QUuid()));
        return;
    }

    std::optional<QString> refusal;
    std::optional<TSandboxFault> fault = server.faults().take(operationOf(message, plain));
    if (fault) {
        switch (fault->kind) {
        case TSandboxFault::Kind::Delay:
            std::this_thread::sleep_for(std::chrono::milliseconds(fault->delayMs));
            break;
        case TSandboxFault::Kind::Http500:
            res.status = 500;
            res.set_content("<html><body><h1>Internal Server Error</h1></body></html>", "text/html");
            return;
        case TSandboxFault::Kind::SoapFault:
            // The binary channel's fault is a remote exception.
            send(res, *framing,
                 message.exception(QLatin1String(TDService1Dispatcher::ServerErrorClass),
                                   fault->text.isEmpty() ? QStringLiteral("injected fault") : fault->text,
                                   QUuid()));
            return;
        case TSandboxFault::Kind::Refusal:
            refusal = fault->text.isEmpty() ? QStringLiteral("Fail:余额不足") : fault->text;
            break;
        case TSandboxFault::Kind::Malformed: {
            // The text as the raw body, or by default the first half of a framed answer.
            const QByteArray whole = framing->encode(
                message.exception(QLatin1String(TDService1Dispatcher::ServerErrorClass),
                                  QStringLiteral("a complete answer would be this long"), QUuid()));
            const QByteArray body =
                fault->text.isEmpty() ? whole.left(whole.size() / 2) : fault->text.toUtf8();
            res.status = 200;
            res.set_content(body.toStdString(), contentType);
            return;
        }
        case TSandboxFault::Kind::Drop:
            // Announces a longer body than it writes and gives up: the server closes the connection.
            res.status = 200;
            res.set_content_provider(
                4096, contentType,
                [](size_t, size_t, httplib::DataSink& sink) {
                    sink.write("RO107", 5);
                    return false;
                },
                nullptr);
            return;
        }
    }

    TSandboxDService1 service(server.store(), refusal);
    send(res, *framing, TDService1Dispatcher(service, message).dispatch(plain));
}

} // namespace

void TBinEndpoint::Mount(TSandboxServer& server)
{
    TSandboxServer* s = &server;
    server.http().Post("/bin",
                       [s](const httplib::Request& req, httplib::Response& res) { answer(*s, req, res); });
}
