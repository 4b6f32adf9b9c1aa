#pragma once
// The settings object of a process: every value of Setting.ini plus the process state shared by all Parts.

#include <QString>

#include <atomic>
#include <mutex>

class TIniFile;

class TGlobal
{
public:
    enum class Role
    {
        Engine,
        Panel
    };

    // Loads Setting.ini from `appPath` (a folder; a trailing "/" is added). An empty `appPath` means the
    // program folder: $ZUVO_HOME when set, else the folder of the running executable.
    explicit TGlobal(Role role = Role::Engine, const QString& appPath = {});
    ~TGlobal();
    TGlobal(const TGlobal&) = delete;
    TGlobal& operator=(const TGlobal&) = delete;

    // The program folder with a trailing "/".
    static QString DefaultAppPath();
    QString SettingsPath() const { return AppPath + QStringLiteral("Setting.ini"); }

    // Writes one key of the section "Setting", keeping every other line; the caller updates the field.
    bool WriteSetting(const QString& key, const QString& value) const;
    // Registers an account: "CorpID" and "CorpPWD" written enciphered with sKey, and CorpID, CorpPWD and
    // PWDMD5 set in memory. False (and nothing changed in memory) when the file cannot be written.
    bool SaveAccount(const QString& corpId, const QString& password);

    Role role;

    QString AppPath;
    QString RootKey; // panel: "Software\<title>\" for the record browsers' grid layouts
    QString sKey;    // account cipher key, "CipherKey" (default the historic built-in key)
    QString CorpID;
    QString CorpPWD;
    QString PWDMD5;
    QString URL1;
    QString URl2;
    QString URL0;
    QString ConnStr;
    QString PROXY;
    QString PROXYUSER;
    QString PROXYPASS;
    QString method;
    int QueryCnt = 500;
    int SleepX = 5000;
    int SleepY = 500;
    int SleepRev = 30;
    std::mutex CS; // the log lock
    QString DBTYPE;
    std::atomic<bool> IsStop{false};
    int RecNo = 1;
    bool IsAccess = false;
    bool CanSend = true;
    bool CanRev = true;
    bool CanSendMMS = true;
    bool CanRevMMS = true;

    // Settings of this implementation, with defaults that keep the historic behaviour.
    QString CodePage;       // "CodePage": the ANSI code page (default UTF-8)
    int HttpConnectTimeout; // "HttpConnectTimeout": seconds to connect to the gateway (default 15)
    int HttpTimeout;        // "HttpTimeout": seconds for a whole gateway call (default 120)
    int HttpMaxResponse;    // "HttpMaxResponse": largest gateway answer accepted, bytes (default 64 MiB)
    QString TlsCAFile;      // "TlsCAFile": certificates trusted besides the system's (a self-signed gateway)
    QString SoapNamespace;  // "SoapNamespace": namespace of the SOAP service (default http://tempuri.org/)
    QString BinKey;         // "BinKey": DES key of the binary channel, hexadecimal
    QString BinFraming;     // "BinFraming": cipher and compression framing of the binary channel
    int FaultTries;         // "FaultTries": faults a batch may get before its rows are marked failed (3)
    // "UnknownOutcome": what becomes of a batch whose call may or may not have reached the gateway (the
    // process ended during the call, the answer timed out): "resend" (the default) submits it again,
    // "fail" marks its rows failed with the status "发送结果未知".
    QString UnknownOutcome;
    // "SendWindow": gateway calls a worker keeps in flight side by side (default 4; 1: one at a time;
    // at most MaxSendWindow).
    int SendWindow;
    static constexpr int MaxSendWindow = 64;
    // "UnknownResends": with UnknownOutcome "resend", how often a row is submitted again after unknown
    // outcomes (default 1); at the next unknown outcome its row is marked failed as with "fail".
    int UnknownResends;
    // "HttpReceiveTimeout": seconds for a whole receive call (default 600). The gateway forgets the
    // messages it hands out, so an answer given up on may take them with it: receives wait longer than
    // submissions.
    int HttpReceiveTimeout;
    // "LeaseTime": seconds an engine holds the store's lease after its last renewal (default 60). One
    // engine at a time sends and receives on a store; another one takes over once the lease expires.
    // A submission is given at most the time its lease has left.
    int LeaseTime;
    // "LeaseRenew": seconds between two renewals of the lease (default 10; at most a third of LeaseTime).
    int LeaseRenew;
    // "MetricsAddr": where the engine serves its metrics for Prometheus, "HOST:PORT" (see
    // MetricsAddress.h); empty (the default): no metrics are served.
    QString MetricsAddr;
    bool FailUnknownOutcomes() const
    {
        return UnknownOutcome.compare(QLatin1String("fail"), Qt::CaseInsensitive) == 0;
    }

    static constexpr const char* Section = "Setting";
    static constexpr const char* DefaultCipherKey = "qetivazuno";
    static constexpr const char* DefaultBinKey = "A3C51E07F29B64D8E0B7C1A9253F6E84";

private:
    void load();
};

// The one settings object of the process, set by the program's start-up code (and by tests).
extern TGlobal* Global;
