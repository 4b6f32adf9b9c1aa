#pragma once
// A TCP relay on 127.0.0.1 in front of a server on loopback, for a client that must lose the server while
// others keep it: Cut() drops every relayed connection and refuses new ones, Restore() lets them through
// again.

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class TTcpRelay
{
public:
    explicit TTcpRelay(int upstreamPort);
    ~TTcpRelay();
    TTcpRelay(const TTcpRelay&) = delete;
    TTcpRelay& operator=(const TTcpRelay&) = delete;

    // The port the relay listens on (0 when it could not listen).
    int Port() const { return m_port; }
    void Cut();
    void Restore();

private:
    struct Pair;
    void acceptLoop();
    static void pump(const std::shared_ptr<Pair>& pair);

    int m_upstreamPort;
    int m_listener = -1;
    int m_port = 0;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_cut{false};
    std::thread m_acceptor;
    std::mutex m_mutex;
    std::vector<std::shared_ptr<Pair>> m_pairs;
    std::vector<std::thread> m_pumps;
};
