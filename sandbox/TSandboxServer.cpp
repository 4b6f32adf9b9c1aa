#include "TSandboxServer.h"

#include "Global.h"
#include "TAdminEndpoint.h"
#include "TBinEndpoint.h"
#include "TBinFraming.h"
#include "TSService1Endpoint.h"
#include "TZuvoWSEndpoint.h"

#include <httplib.h>

#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

namespace {

// One keep-alive connection as the request handling sees it. Reads go through a buffer; everything an
// answer writes is collected and leaves in one send when the request is done (or before the next read,
// so that an interim "100 Continue" is not held back). An answer written in two sends, its headers and
// then its body, costs the loopback two deliveries and the client two wake-ups.
class TConnectionStream final : public httplib::Stream
{
public:
    TConnectionStream(int sock, int readTimeoutMs, int writeTimeoutMs)
        : sock_(sock), readTimeoutMs_(readTimeoutMs), writeTimeoutMs_(writeTimeoutMs)
    {
        addressOf(true, remoteIp_, remotePort_);
        addressOf(false, localIp_, localPort_);
    }

    bool is_readable() const override { return pos_ < end_ || wait(POLLIN, readTimeoutMs_); }
    bool is_writable() const override { return true; }

    ssize_t read(char* ptr, size_t size) override
    {
        if (!flush())
            return -1;
        if (pos_ == end_) {
            // What has arrived is taken at once; only an empty socket is waited for.
            ssize_t n;
            while ((n = ::recv(sock_, in_, sizeof in_, MSG_DONTWAIT)) < 0) {
                if (errno == EINTR)
                    continue;
                if ((errno != EAGAIN && errno != EWOULDBLOCK) || !wait(POLLIN, readTimeoutMs_))
                    return -1;
            }
            if (n == 0)
                return 0;
            pos_ = 0;
            end_ = static_cast<size_t>(n);
        }
        const size_t taken = std::min(size, end_ - pos_);
        std::memcpy(ptr, in_ + pos_, taken);
        pos_ += taken;
        return static_cast<ssize_t>(taken);
    }

    ssize_t write(const char* ptr, size_t size) override
    {
        out_.append(ptr, size);
        if (out_.size() >= FlushAt && !flush())
            return -1;
        return static_cast<ssize_t>(size);
    }

    void get_remote_ip_and_port(std::string& ip, int& port) const override
    {
        ip = remoteIp_;
        port = remotePort_;
    }
    void get_local_ip_and_port(std::string& ip, int& port) const override
    {
        ip = localIp_;
        port = localPort_;
    }
    int socket() const override { return sock_; }

    // Sends what the answer wrote; false when the peer does not take it within the write timeout.
    bool flush()
    {
        size_t sent = 0;
        while (sent < out_.size()) {
            const ssize_t n =
                ::send(sock_, out_.data() + sent, out_.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n > 0) {
                sent += static_cast<size_t>(n);
            } else if (n < 0 && errno == EINTR) {
                continue;
            } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
                if (!wait(POLLOUT, writeTimeoutMs_))
                    break;
            } else {
                break;
            }
        }
        const bool complete = sent == out_.size();
        out_.clear();
        return complete;
    }

    // Waits for the next request of the connection: true when one has begun to arrive, false when the
    // peer closed, `idleMs` passed or `stopped` says the server is ending.
    template <class Stopped> bool waitForRequest(long long idleMs, const Stopped& stopped) const
    {
        if (pos_ < end_)
            return true;
        const auto start = std::chrono::steady_clock::now();
        while (!stopped()) {
            const long long waited = std::chrono::duration_cast<std::chrono::milliseconds>(
                                         std::chrono::steady_clock::now() - start)
                                         .count();
            if (waited > idleMs)
                return false;
            // A stop is noticed within one slice.
            pollfd p{sock_, POLLIN, 0};
            const int r =
                ::poll(&p, 1, static_cast<int>(std::min<long long>(StopSliceMs, idleMs - waited + 1)));
            if (r > 0)
                return true;
            if (r < 0 && errno != EINTR)
                return false;
        }
        return false;
    }

private:
    static constexpr size_t FlushAt = 256 * 1024;
    static constexpr int StopSliceMs = 200;

    bool wait(short events, int timeoutMs) const
    {
        pollfd p{sock_, events, 0};
        int r;
        do
            r = ::poll(&p, 1, timeoutMs);
        while (r < 0 && errno == EINTR);
        return r > 0;
    }

    void addressOf(bool remote, std::string& ip, int& port) const
    {
        sockaddr_storage a{};
        socklen_t len = sizeof a;
        const int rc = remote ? ::getpeername(sock_, reinterpret_cast<sockaddr*>(&a), &len)
                              : ::getsockname(sock_, reinterpret_cast<sockaddr*>(&a), &len);
        if (rc != 0)
            return;
        char text[INET6_ADDRSTRLEN] = {};
        if (a.ss_family == AF_INET) {
            const auto* v4 = reinterpret_cast<const sockaddr_in*>(&a);
            ::inet_ntop(AF_INET, &v4->sin_addr, text, sizeof text);
            port = ntohs(v4->sin_port);
        } else if (a.ss_family == AF_INET6) {
            const auto* v6 = reinterpret_cast<const sockaddr_in6*>(&a);
            ::inet_ntop(AF_INET6, &v6->sin6_addr, text, sizeof text);
            port = ntohs(v6->sin6_port);
        }
        ip = text;
    }

    int sock_;
    int readTimeoutMs_;
    int writeTimeoutMs_;
    char in_[16 * 1024];
    size_t pos_ = 0;
    size_t end_ = 0;
    std::string out_;
    std::string remoteIp_, localIp_;
    int remotePort_ = 0, localPort_ = 0;
};

// The plain HTTP server with its own keep-alive loop over TConnectionStream; the requests themselves
// are read, routed and answered by the library as before. (The library's own loop polls an idle
// connection every 10 ms with a 1 ms sleep in between, and polls the socket again before every read and
// every write.)
class TPlainHttpServer final : public httplib::Server
{
private:
    bool process_and_close_socket(int sock) override
    {
        bool ret = false;
        {
            TConnectionStream stream(
                sock, static_cast<int>(read_timeout_sec_ * 1000 + read_timeout_usec_ / 1000),
                static_cast<int>(write_timeout_sec_ * 1000 + write_timeout_usec_ / 1000));
            const auto stopped = [this] { return svr_sock_ == INVALID_SOCKET; };
            for (size_t left = keep_alive_max_count_; left > 0; --left) {
                if (!stream.waitForRequest(static_cast<long long>(keep_alive_timeout_sec_) * 1000, stopped))
                    break;
                bool closed = false;
                ret = process_request(stream, left == 1, closed, nullptr);
                if (!stream.flush())
                    ret = false;
                if (!ret || closed)
                    break;
            }
        }
        ::shutdown(sock, SHUT_RDWR);
        ::close(sock);
        return ret;
    }
};

std::unique_ptr<httplib::Server> makeServer(const QString& tlsCert, const QString& tlsKey)
{
    if (tlsCert.isEmpty())
        return std::make_unique<TPlainHttpServer>();
    return std::make_unique<httplib::SSLServer>(tlsCert.toLocal8Bit().constData(),
                                                tlsKey.toLocal8Bit().constData());
}

} // namespace

TSandboxServer::TSandboxServer(TSandboxStore& store, const QString& ns, const QString& tlsCert,
                               const QString& tlsKey)
    : store_(store), ns_(ns), binFraming_(QLatin1String(TBinFraming::DefaultName)),
      binKey_(QLatin1String(TGlobal::DefaultBinKey)), binCodec_(TBinFraming::create(binFraming_, binKey_)),
      http_(makeServer(tlsCert, tlsKey))
{
    // Without it every answer waits for the peer's delayed acknowledgement (about 40 ms on loopback).
    http_->set_tcp_nodelay(true);
    http_->set_keep_alive_max_count(100000);
    http_->set_keep_alive_timeout(15);
    http_->set_payload_max_length(256 * 1024 * 1024);
    // Calls are answered side by side, as a gateway does, each kept-alive connection on a thread of its
    // own: enough for a client's largest window of calls in flight and the admin interface besides.
    http_->new_task_queue = [] { return new httplib::ThreadPool(CallThreads); };
    const auto isCall = [](const httplib::Request& req) { return req.path.rfind("/admin", 0) != 0; };
    http_->set_pre_routing_handler([this, isCall](const httplib::Request& req, httplib::Response&) {
        if (isCall(req)) {
            const int now = ++inFlight_;
            int most = mostInFlight_;
            while (now > most && !mostInFlight_.compare_exchange_weak(most, now)) {
            }
        }
        return httplib::Server::HandlerResponse::Unhandled;
    });
    http_->set_post_routing_handler([this, isCall](const httplib::Request& req, httplib::Response&) {
        if (isCall(req))
            --inFlight_;
    });
    // Routes are tried in the order mounted, each with a regular expression: the calls first.
    TZuvoWSEndpoint::Mount(*this);
    TSService1Endpoint::Mount(*this);
    TBinEndpoint::Mount(*this);
    TAdminEndpoint::Mount(*this);
}

TSandboxServer::~TSandboxServer() = default;

void TSandboxServer::setBinFraming(const QString& name, const QString& keyText)
{
    binFraming_ = name;
    binKey_ = keyText;
    binCodec_ = TBinFraming::create(name, keyText);
}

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

void TSandboxServer::sendResult(httplib::Response& res, TSoapVersion version, bool rpcEncoded,
                                const QString& operation, const QString& result)
{
    const auto build = [&](const QString& text) {
        return rpcEncoded ? BuildRpcEncodedResponse(ns_, operation, text)
                          : BuildDocLiteralResponse(version, ns_, operation, text);
    };
    const QString key = QLatin1Char(rpcEncoded                        ? 'r'
                                    : version == TSoapVersion::Soap11 ? '1'
                                                                      : '2') +
                        operation;
    std::pair<std::string, std::string> envelope;
    bool known = false;
    {
        std::lock_guard guard(envelopesLock_);
        const auto found = envelopes_.find(key);
        if (found != envelopes_.end()) {
            envelope = found->second;
            known = true;
        }
    }
    if (!known) {
        // The envelope around a marker that escaping leaves alone and that occurs nowhere else.
        const QByteArray marker = QString(QChar(0xE000)).toUtf8();
        const QByteArray whole = build(QString(QChar(0xE000)));
        const qsizetype at = whole.indexOf(marker);
        if (at < 0 || whole.indexOf(marker, at + 1) >= 0) {
            sendXml(res, 200, version, build(result));
            return;
        }
        envelope = {whole.left(at).toStdString(), whole.mid(at + marker.size()).toStdString()};
        std::lock_guard guard(envelopesLock_);
        envelopes_.emplace(key, envelope);
    }
    const QByteArray escaped = XmlEscape(result).toUtf8();
    std::string body;
    body.reserve(envelope.first.size() + static_cast<size_t>(escaped.size()) + envelope.second.size());
    body.append(envelope.first)
        .append(escaped.constData(), static_cast<size_t>(escaped.size()))
        .append(envelope.second);
    res.status = 200;
    res.set_header("Cache-Control", "private, max-age=0");
    res.set_content(body, version == TSoapVersion::Soap12 ? "application/soap+xml; charset=utf-8"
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
