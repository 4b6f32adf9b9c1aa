#pragma once
// The sandbox gateway's HTTP server on the loopback interface. Endpoints mount themselves on it and share
// its store and its fault plan; each endpoint lives in its own file (TZuvoWSEndpoint, TSService1Endpoint,
// TAdminEndpoint, TBinEndpoint).

#include "SoapXml.h"
#include "TBinFraming.h"
#include "TSandboxFaults.h"
#include "TSandboxStore.h"

#include <QString>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

namespace httplib {
class Server;
struct Request;
struct Response;
} // namespace httplib

class TSandboxServer
{
public:
    // With `tlsCert` and `tlsKey` (PEM files) it speaks HTTPS instead of HTTP.
    TSandboxServer(TSandboxStore& store, const QString& ns, const QString& tlsCert = {},
                   const QString& tlsKey = {});
    ~TSandboxServer();

    // False when the TLS certificate or key could not be loaded.
    bool isValid() const;
    // Binds 127.0.0.1:`port` (0: any free port) and returns the port, or -1.
    int bind(int port);
    // Serves until stop() is called from another thread or a signal handler's thread.
    void listen();
    void stop();

    httplib::Server& http() { return *http_; }
    TSandboxStore& store() { return store_; }
    TSandboxFaults& faults() { return faults_; }
    const QString& ns() const { return ns_; }
    // The binary channel's framing name and key text (the clients' BinFraming and BinKey); set before
    // listen().
    void setBinFraming(const QString& name, const QString& keyText);
    const QString& binFraming() const { return binFraming_; }
    const QString& binKey() const { return binKey_; }
    // The framing of those settings, made once (its key is derived from the key text); nothing for an
    // unknown name.
    const std::optional<TBinFraming>& binCodec() const { return binCodec_; }

    // What an injected fault did to the answer of `operation`: `answered` when the response is already
    // complete (error page, fault, broken body, dropped connection); `refusal` when the result text must
    // be replaced. A delay fault has already waited when this returns.
    struct FaultOutcome
    {
        bool answered = false;
        std::optional<QString> refusal;
    };
    FaultOutcome applyFault(const QString& operation, TSoapVersion version, httplib::Response& res);

    // Helpers for the SOAP endpoints.
    static void sendXml(httplib::Response& res, int status, TSoapVersion version, const QByteArray& xml);
    // The answer to a successful call: exactly what BuildDocLiteralResponse (or, `rpcEncoded`,
    // BuildRpcEncodedResponse) writes, from an envelope made once per operation around the escaped result.
    void sendResult(httplib::Response& res, TSoapVersion version, bool rpcEncoded, const QString& operation,
                    const QString& result);
    void sendFault(httplib::Response& res, TSoapVersion version, bool client, const QString& text);
    // "http://" + the request's Host + its path: where a description says the service lives.
    static QString locationOf(const httplib::Request& req);

    // The calls of the services (not of the admin interface) being answered now, and the most at once
    // since the last reset: what a client keeps in flight.
    int callsInFlight() const { return inFlight_; }
    int mostCallsInFlight() const { return mostInFlight_; }
    void resetMostCallsInFlight() { mostInFlight_ = inFlight_.load(); }

private:
    static constexpr size_t CallThreads = 96;
    std::atomic<int> inFlight_{0};
    std::atomic<int> mostInFlight_{0};
    TSandboxStore& store_;
    TSandboxFaults faults_;
    QString ns_;
    QString binFraming_;
    QString binKey_;
    std::optional<TBinFraming> binCodec_;
    std::unique_ptr<httplib::Server> http_;
    // Answer envelopes by binding and operation: the text before and after the result.
    std::mutex envelopesLock_;
    std::map<QString, std::pair<std::string, std::string>> envelopes_;
};
