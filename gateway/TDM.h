#pragma once
// The data module of a process: the objects through which it reaches the gateway. Created right after
// the settings object; InitServer applies the connection settings.
//
// The message store is not reached through it: the store layer (foundation/store) opens connections of
// its own. The binary channel (gateway/binary) runs over THttpRoChannel, which reads its target, proxy
// mode and user agent from `HTTPChannel1` below.

#include <QByteArray>
#include <QString>

#include <map>
#include <memory>
#include <mutex>
#include <thread>

class TBinMessage;
class TGlobal;
class TClientDataSet;
class THttpClient;
class THttpRoChannel;
struct TProcCall;
class TSService1;
class TZuvoWSSoap;

// What InitServer sets for the binary channel of the "socket" transport.
struct TChannelSettings
{
    QString TargetUrl;
    bool Connected = false;
    bool UseProxy = false; // the system's proxy, as for THttpOptions::useSystemProxy
    QString ProxyUser;
    QString ProxyPass;
    QByteArray UserAgent;
};

class TDM
{
public:
    // Becomes the process's data module (`DM`) and runs InitServer. Settings are read from the process's
    // settings object (`Global`) at every use, so a reloaded or edited object takes effect.
    TDM();
    // As TDM(), with `global` made the process's settings object first.
    explicit TDM(TGlobal& global);
    ~TDM();
    TDM(const TDM&) = delete;
    TDM& operator=(const TDM&) = delete;

    // Applies `method`, `URL1`, `URl2`, `PROXY`, `PROXYUSER`, `PROXYPASS` and the HTTP settings.
    void InitServer();

    // The binary service's wrappers (socket transport). ExecProc: `Ret` when sErr is "OK", otherwise sErr,
    // and "Err:" + message for any failure of the call. GetProc and GetSql: the dataset is open afterwards
    // exactly when the call succeeded. Every call carries `RecNo` as `Port`.
    QString ExecProc(const TProcCall& call);
    // ExecProc for a caller that tells failures apart: a failed call throws (TRoTransportError when no
    // answer came, TRoRemoteError for the gateway's exception, TRoAnswerError for an answer that cannot
    // be read, TRoError for anything else, such as a request that cannot be encoded or an HTTP error).
    QString CallProc(const TProcCall& call);
    // GetProc that throws as CallProc does; the dataset stays closed when the gateway answers another
    // sErr than "OK".
    void CallGetProc(const TProcCall& call, TClientDataSet& dataSet);
    void GetProc(const TProcCall& call, TClientDataSet& dataSet);
    void GetSql(const QString& sql, TClientDataSet& dataSet);

    // `SService1` bound to `URl2` by the proxy rule: `PROXY` "0" a client without proxy or credentials,
    // any other value the shared `HTTPRIO1` (system proxy and credentials only with "1").
    std::unique_ptr<TSService1> BindSService1();
    // `ZuvoWSSoap` from the description at `URL0`; the proxy settings never apply to it.
    std::unique_ptr<TZuvoWSSoap> BindZuvoWSSoap();

    // While it lives, the calls of the SOAP bindings wait up to `seconds` for a whole exchange instead of
    // the setting HttpTimeout: for receives, whose answers the gateway does not keep.
    class TCallTimeout
    {
    public:
        TCallTimeout(TDM& dm, int seconds);
        ~TCallTimeout();
        TCallTimeout(const TCallTimeout&) = delete;
        TCallTimeout& operator=(const TCallTimeout&) = delete;

    private:
        TDM& dm_;
        int direct_;
        int shared_;
    };

    TChannelSettings HTTPChannel1;
    // The shared SOAP HTTP client.
    std::shared_ptr<THttpClient> HTTPRIO1;
    // Control panel: `SService1` bound by every InitServer. Empty in the engine.
    std::shared_ptr<TSService1> WS;

private:
    // DataModuleCreate: the objects, then InitServer.
    void create();
    // A DService1 proxy over the framed channel for one call; throws TRoError when the framing setting is
    // unusable.
    template <typename Call> void withService(Call&& call);

    // The clients of one thread. A client is used by one thread at a time: a thread other than the one
    // that made the data module (the engine's calls in flight side by side) gets clients of its own, each
    // keeping its connections alive, with the options of the data module's own at every use.
    struct TClients
    {
        std::shared_ptr<THttpClient> direct;
        std::shared_ptr<THttpClient> shared;
        THttpRoChannel* wire = nullptr;
        TBinMessage* message = nullptr;
    };
    TClients clients();
    struct TThreadClients;

    // Carries the bindings that take no proxy and no credentials; one client keeps connections alive
    // across calls, which a client per binding would not.
    std::shared_ptr<THttpClient> direct_;
    std::unique_ptr<TBinMessage> binMsg1_;
    std::unique_ptr<THttpRoChannel> wire_;
    std::thread::id owner_;
    std::mutex threadsLock_;
    std::map<std::thread::id, std::unique_ptr<TThreadClients>> threads_;
};

// The one data module of the process.
extern TDM* DM;
