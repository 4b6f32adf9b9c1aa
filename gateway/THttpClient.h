#pragma once
// One blocking HTTP client over a reused libcurl easy handle, so that calls keep their connection alive.

#include <QByteArray>
#include <QList>
#include <QString>

#include <chrono>
#include <memory>
#include <optional>

struct THttpOptions
{
    int connectTimeout = 15;               // seconds
    int timeout = 120;                     // seconds for a whole exchange
    qint64 maxResponse = 64 * 1024 * 1024; // bytes
    QString caFile;                        // trusted besides the system's certificates
    bool useSystemProxy = false;           // see THttpClient::perform
    QString proxyUser;
    QString proxyPass;
    QByteArray userAgent;

    // Timeouts, answer cap and trusted certificates of the process's settings; direct, no proxy.
    static THttpOptions FromGlobal();
};

struct THttpReply
{
    long status = 0;
    QByteArray contentType;
    QByteArray body;
    long newConnections = 0; // connections opened for this exchange: 0 when a kept-alive one was reused
};

class THttpClient
{
public:
    explicit THttpClient(const THttpOptions& options = THttpOptions::FromGlobal());
    ~THttpClient();
    THttpClient(const THttpClient&) = delete;
    THttpClient& operator=(const THttpClient&) = delete;

    const THttpOptions& options() const { return options_; }
    void setOptions(const THttpOptions& options) { options_ = options; }

    // Throws TGatewayError (Kind::Transport) when no complete answer arrives; any HTTP status is returned.
    THttpReply post(const QString& url, const QByteArray& body, const QList<QByteArray>& headers);
    THttpReply get(const QString& url);

private:
    THttpReply perform(const QString& url, const QByteArray* body, const QList<QByteArray>& headers);

    struct Handle;
    std::unique_ptr<Handle> handle_;
    THttpOptions options_;
};

// While it lives, every call this thread makes ends by `until` at the latest: a call gets the smaller of its
// own timeout and the time left (a second at least). Scopes nest; the innermost holds.
class TCallDeadline
{
public:
    explicit TCallDeadline(std::chrono::steady_clock::time_point until);
    ~TCallDeadline();
    TCallDeadline(const TCallDeadline&) = delete;
    TCallDeadline& operator=(const TCallDeadline&) = delete;

    // The milliseconds a call of `timeoutMs` may take on this thread now.
    static long CapMs(long timeoutMs);

private:
    std::optional<std::chrono::steady_clock::time_point> previous_;
};

// The URL without user name, password and query, for messages and logs.
QString UrlForMessage(const QString& url);
