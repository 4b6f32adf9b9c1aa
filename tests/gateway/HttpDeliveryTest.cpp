// Whether a failed exchange may have reached the server: a failure while connecting delivered nothing, one
// after the request went out may have done its work there. Against small loopback servers that behave
// as a gateway does when it restarts, is down or hangs.
#include "TGatewayError.h"
#include "THttpClient.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <optional>
#include <string>
#include <thread>

namespace {

// A listening socket on a free loopback port.
class Listener
{
public:
    Listener()
    {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&a), len) != 0 || ::listen(fd_, 4) != 0 ||
            ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len) != 0)
            throw std::runtime_error("cannot listen on loopback");
        port_ = ntohs(a.sin_port);
    }
    ~Listener() { close(); }
    void close()
    {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = -1;
    }
    int accept() const { return ::accept(fd_, nullptr, nullptr); }
    int port() const { return port_; }
    QString url() const { return QStringLiteral("http://127.0.0.1:%1/svc").arg(port_); }

private:
    int fd_ = -1;
    int port_ = 0;
};

// Reads one request (headers and a Content-Length body) from `fd`; false when the peer closed first.
bool readRequest(int fd)
{
    std::string data;
    char buf[4096];
    for (;;) {
        const auto end = data.find("\r\n\r\n");
        if (end != std::string::npos) {
            const auto at = data.find("Content-Length: ");
            const size_t body = at == std::string::npos ? 0 : std::stoul(data.substr(at + 16));
            if (data.size() >= end + 4 + body)
                return true;
        }
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n <= 0)
            return false;
        data.append(buf, static_cast<size_t>(n));
    }
}

void answer(int fd)
{
    static const char reply[] = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: keep-alive\r\n\r\nok";
    ASSERT_EQ(::write(fd, reply, sizeof reply - 1), static_cast<ssize_t>(sizeof reply - 1));
}

// The second of two calls on one client, after `between` ran; returns the second call's error.
std::optional<TGatewayError> secondCall(THttpClient& http, const QString& url,
                                        const std::function<void()>& between)
{
    EXPECT_EQ(http.post(url, "first", {}).status, 200);
    between();
    try {
        http.post(url, "second", {});
    } catch (const TGatewayError& e) {
        return e;
    }
    return std::nullopt;
}

THttpOptions shortTimeouts()
{
    THttpOptions o;
    o.connectTimeout = 2;
    o.timeout = 1;
    return o;
}

} // namespace

TEST(HttpDelivery, AKeptAliveConnectionClosedByAServerThatIsThenGoneDeliveredNothing)
{
    // The server answers once on a kept-alive connection, then goes away as a restarting gateway does: it
    // stops listening and closes the idle connection just as the next request arrives on it, unread.
    // libcurl then tries a new connection, which is refused.
    Listener server;
    std::thread t([&] {
        const int conn = server.accept();
        if (readRequest(conn))
            answer(conn);
        server.close();
        pollfd p{conn, POLLIN, 0};
        ::poll(&p, 1, 5000);
        ::close(conn);
    });
    THttpClient http(shortTimeouts());
    const auto e = secondCall(http, server.url(), [] {});
    t.join();
    ASSERT_TRUE(e.has_value());
    EXPECT_EQ(e->kind(), TGatewayError::Kind::Transport);
    EXPECT_FALSE(e->requestSent()) << e->message().toStdString();
}

TEST(HttpDelivery, OnlyARequestThatWentOutMayHaveBeenTaken)
{
    struct Case
    {
        const char* name;
        // What the server does with the call, on a connection of its own ("refuse": nobody listens).
        const char* behaviour;
        bool sent;
    };
    const Case cases[] = {
        {"nobody listens", "refuse", false},
        {"takes the request and never answers", "hold", true},
        {"takes the request and closes without an answer", "close", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string behaviour = c.behaviour;
        Listener server;
        std::atomic<bool> done{false};
        std::thread t;
        if (behaviour == "refuse") {
            server.close();
        } else {
            t = std::thread([&] {
                const int fd = server.accept();
                if (readRequest(fd) && behaviour == "hold") {
                    while (!done)
                        std::this_thread::sleep_for(std::chrono::milliseconds(10));
                }
                ::close(fd);
            });
        }
        THttpClient http(shortTimeouts());
        bool thrown = false;
        try {
            http.post(server.url(), "batch", {});
        } catch (const TGatewayError& e) {
            thrown = true;
            EXPECT_EQ(e.kind(), TGatewayError::Kind::Transport);
            EXPECT_EQ(e.requestSent(), c.sent) << e.message().toStdString();
        }
        EXPECT_TRUE(thrown);
        done = true;
        if (t.joinable())
            t.join();
    }
}
