/*
 * Relays TCP connections accepted on a loopback port picked by the system to a fixed upstream
 * loopback port, with one pump thread per connection copying bytes in both directions. The
 * constructor listens and starts the accept thread; when a socket step fails, Port stays 0 and no
 * thread starts. Cut shuts down the live pairs and makes the accept loop close new connections at
 * once until Restore. The destructor stops the loop and cuts before joining every thread, and only
 * then closes the listener.
 */
#include "TcpRelay.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

struct TTcpRelay::Pair
{
    int client = -1;
    int server = -1;
    std::atomic<bool> closed{false};
    void close()
    {
        // Whichever of Cut and the pump comes first shuts the sockets down. Using shutdown rather
        // than close wakes the pump's poll, while the descriptors stay valid until the last owner
        // destroys the pair.
        if (closed.exchange(true))
            return;
        ::shutdown(client, SHUT_RDWR);
        ::shutdown(server, SHUT_RDWR);
    }
    ~Pair()
    {
        ::close(client);
        ::close(server);
    }
};

namespace {

sockaddr_in loopback(int port)
{
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return a;
}

} // namespace

TTcpRelay::TTcpRelay(int upstreamPort) : m_upstreamPort(upstreamPort)
{
    m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // Port 0 lets the system pick a free port, which getsockname then reads back.
    sockaddr_in a = loopback(0);
    socklen_t length = sizeof a;
    if (m_listener < 0 || ::bind(m_listener, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        ::listen(m_listener, 64) != 0 ||
        ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&a), &length) != 0)
        return;
    m_port = ntohs(a.sin_port);
    m_acceptor = std::thread([this] { acceptLoop(); });
}

TTcpRelay::~TTcpRelay()
{
    // Set before Cut so the accept loop closes any connection it takes from here on.
    m_stop = true;
    Cut();
    if (m_listener >= 0)
        ::shutdown(m_listener, SHUT_RDWR);
    if (m_acceptor.joinable())
        m_acceptor.join();
    for (std::thread& t : m_pumps)
        t.join();
    if (m_listener >= 0)
        ::close(m_listener);
}

void TTcpRelay::Cut()
{
    m_cut = true;
    std::lock_guard lock(m_mutex);
    for (const auto& pair : m_pairs)
        pair->close();
    m_pairs.clear();
}

void TTcpRelay::Restore()
{
    m_cut = false;
}

void TTcpRelay::acceptLoop()
{
    while (!m_stop) {
        pollfd p{m_listener, POLLIN, 0};
        // The 100 ms timeout lets the loop notice m_stop without a pending connection.
        if (::poll(&p, 1, 100) <= 0)
            continue;
        const int client = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0)
            continue;
        if (m_cut || m_stop) {
            ::close(client); // refused while cut
            continue;
        }
        auto pair = std::make_shared<Pair>();
        pair->client = client;
        pair->server = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const sockaddr_in up = loopback(m_upstreamPort);
        if (pair->server < 0 ||
            ::connect(pair->server, reinterpret_cast<const sockaddr*>(&up), sizeof up) != 0)
            continue; // the pair closes both
        std::lock_guard lock(m_mutex);
        m_pairs.push_back(pair);
        // The thread holds its own shared pointer, so Cut clearing m_pairs does not destroy a pair
        // its pump is still using.
        m_pumps.emplace_back([pair] { pump(pair); });
    }
}

void TTcpRelay::pump(const std::shared_ptr<Pair>& pair)
{
    char buffer[16384];
    pollfd fds[2] = {{pair->client, POLLIN, 0}, {pair->server, POLLIN, 0}};
    while (!pair->closed) {
        if (::poll(fds, 2, 100) <= 0)
            continue;
        for (int i = 0; i < 2; ++i) {
            if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            // A read of zero or less means that side closed or failed, which ends both directions.
            const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
            if (n <= 0) {
                pair->close();
                return;
            }
            for (ssize_t sent = 0; sent < n;) {
                // send may write less than asked, so the loop resends the rest; MSG_NOSIGNAL turns
                // a closed peer into an error return instead of SIGPIPE.
                const ssize_t w =
                    ::send(fds[1 - i].fd, buffer + sent, static_cast<size_t>(n - sent), MSG_NOSIGNAL);
                if (w <= 0) {
                    pair->close();
                    return;
                }
                sent += w;
            }
        }
    }
}
