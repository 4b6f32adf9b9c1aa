// The proxy rules against a real proxy on loopback (tinyproxy, started here with its own configuration
// on a free port and ended by its PID). "The system's proxy" is the one http_proxy names.
#include "SService1Args.h"
#include "SandboxProcess.h"
#include "TDM.h"
#include "TGatewayError.h"
#include "TSService1.h"
#include "TZuvoWSSoap.h"
#include "TempFolder.h"

#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

namespace {

// Returns a loopback port that was free while probe listened, or 0 if listening failed. The probe
// closes on return, so another process could take the port before the caller binds it.
quint16 freePort()
{
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost))
        return 0;
    return probe.serverPort();
}

class TinyProxy
{
public:
    TinyProxy(const QString& folder, bool withCredentials)
    {
        port_ = freePort();
        QFile conf(folder + QStringLiteral("/tinyproxy.conf"));
        if (!conf.open(QIODevice::WriteOnly))
            throw std::runtime_error("cannot write the proxy configuration");
        // If freePort returned 0, this writes "Port 0", and the readiness loop below then fails
        // with "tinyproxy does not listen".
        QByteArray text = "Port " + QByteArray::number(port_) +
                          "\nListen 127.0.0.1\nTimeout 30\nMaxClients 20\nAllow 127.0.0.1\nLogLevel Info\n";
        if (withCredentials)
            text += "BasicAuth proxyuser proxy-secret\n";
        conf.write(text);
        conf.close();
        // Merged channels let log() read tinyproxy's stdout and stderr as one stream.
        process_.setProcessChannelMode(QProcess::MergedChannels);
        process_.start(QStringLiteral(TINYPROXY_EXE),
                       {QStringLiteral("-d"), QStringLiteral("-c"), conf.fileName()});
        if (!process_.waitForStarted(10000))
            throw std::runtime_error("tinyproxy did not start");
        // Ready when it accepts connections.
        for (int i = 0; i < 100; ++i) {
            // Up to 100 attempts, each waiting up to 200 ms to connect and then sleeping 100 ms,
            // give tinyproxy about 30 seconds before the constructor gives up.
            QTcpSocket s;
            s.connectToHost(QHostAddress::LocalHost, port_);
            if (s.waitForConnected(200))
                return;
            QThread::msleep(100);
        }
        throw std::runtime_error("tinyproxy does not listen");
    }
    ~TinyProxy()
    {
        process_.terminate(); // SIGTERM to its PID
        // If tinyproxy has not exited 10 seconds after SIGTERM, it is killed, with up to 5 more
        // seconds to wait.
        if (!process_.waitForFinished(10000)) {
            process_.kill();
            process_.waitForFinished(5000);
        }
    }
    quint16 port() const { return port_; }
    // Everything the proxy logged so far.
    QByteArray log()
    {
        // Waits up to 500 ms for new output and appends it to log_. Each call returns everything
        // logged since start, not just the new lines.
        process_.waitForReadyRead(500);
        log_ += process_.readAll();
        return log_;
    }

private:
    QProcess process_;
    quint16 port_ = 0;
    QByteArray log_;
};

// Sets an environment variable for one test and restores it afterwards.
class EnvVar
{
public:
    // Records the old value and whether the variable was set at all. qgetenv gives an empty array
    // both when a variable is unset and when it is set to empty, so had_ tells the two apart. A
    // null value unsets the variable instead of setting it empty.
    EnvVar(const char* name, const QByteArray& value)
        : name_(name), old_(qgetenv(name)), had_(qEnvironmentVariableIsSet(name))
    {
        if (value.isNull())
            qunsetenv(name);
        else
            qputenv(name, value);
    }
    // Puts back the old value, or unsets a variable that was not set before.
    ~EnvVar()
    {
        if (had_)
            qputenv(name_, old_);
        else
            qunsetenv(name_);
    }

private:
    const char* name_;
    QByteArray old_;
    bool had_;
};

} // namespace

class GatewayProxy : public TempFolderTest
{
protected:
    static void SetUpTestSuite()
    {
        sandbox = std::make_unique<TSandboxProcess>();
        sandbox->addAccount(QStringLiteral("P1"), QStringLiteral("pw"));
    }
    static void TearDownTestSuite() { sandbox.reset(); }

    // Writes method=soap, the PROXY value, the proxy user and password, timeouts of 2 and 5, and
    // both sandbox endpoints. It then reloads the settings in the Panel role, so a TDM made
    // afterwards, or re-initialised, reads them.
    void useSettings(const QString& proxy, const QString& user = {}, const QString& pass = {})
    {
        writeSettings({QStringLiteral("[Setting]"), QStringLiteral("method=soap"),
                       QStringLiteral("PROXY=") + proxy, QStringLiteral("PROXYUSER=") + user,
                       QStringLiteral("PROXYPASS=") + pass, QStringLiteral("HttpConnectTimeout=2"),
                       QStringLiteral("HttpTimeout=5"),
                       QStringLiteral("URL0=") + sandbox->zuvoWSDescription(),
                       QStringLiteral("URl2=") + sandbox->sservice1Endpoint()});
        loadGlobal(TGlobal::Role::Panel);
    }

    static QString balance(TDM& dm)
    {
        return dm.BindSService1()->Balance(SoapHexText(QStringLiteral("P1")),
                                           SoapPassword(QStringLiteral("pw")), 1);
    }

    static std::unique_ptr<TSandboxProcess> sandbox;
    // Both spellings are unset for every test, so neither can exempt the loopback sandbox from the
    // proxy.
    EnvVar noProxy{"no_proxy", QByteArray()};
    EnvVar noProxyUpper{"NO_PROXY", QByteArray()};
};

std::unique_ptr<TSandboxProcess> GatewayProxy::sandbox;

TEST_F(GatewayProxy, ProxyOneGoesThroughTheSystemProxyWithCredentials)
{
    TinyProxy proxy(dir.path(), true);
    // With PROXY=1, the proxy named by http_proxy, here tinyproxy, is the one the SService1 calls
    // take.
    EnvVar env("http_proxy", "http://127.0.0.1:" + QByteArray::number(proxy.port()));

    useSettings(QStringLiteral("1"), QStringLiteral("proxyuser"), QStringLiteral("proxy-secret"));
    TDM dm;
    EXPECT_TRUE(dm.HTTPChannel1.UseProxy);
    EXPECT_TRUE(balance(dm).startsWith(QStringLiteral("SMS")));
    ASSERT_TRUE(dm.WS);
    EXPECT_EQ(dm.WS->HelloWorld(), QStringLiteral("Hello World"));
    // The SService1 request path appears in tinyproxy's log, so the call went through the proxy
    // and not directly.
    EXPECT_TRUE(proxy.log().contains("/soap?service=SService1")) << proxy.log().toStdString();

    // Without credentials, or with wrong ones, the proxy refuses: tinyproxy answers 407 or 401 and may
    // reset the connection before the request body is read. Either way the call fails, without the secret
    // in its message.
    for (const QString& pass : {QString(), QStringLiteral("wrong-secret")}) {
        // The first pass sends neither user nor password. The second sends the right user with a
        // wrong secret.
        useSettings(QStringLiteral("1"), pass.isEmpty() ? QString() : QStringLiteral("proxyuser"), pass);
        // Re-initialises the existing dm, so it takes up the settings just written.
        dm.InitServer();
        try {
            balance(dm);
            ADD_FAILURE() << "no error";
        } catch (const TGatewayError& e) {
            // Either a transport failure on the POST, when tinyproxy resets the connection, or an
            // HTTP 401 or 407 answer.
            EXPECT_TRUE(e.message().startsWith(QLatin1String("POST http://127.0.0.1")) ||
                        e.message().contains(QLatin1String("HTTP 40")))
                << e.message().toStdString();
            // Both refused attempts also check that the error message never reveals a proxy
            // password.
            EXPECT_FALSE(e.message().contains(QLatin1String("secret"))) << e.message().toStdString();
        }
    }
}

TEST_F(GatewayProxy, ProxyOneWithoutCredentials)
{
    TinyProxy proxy(dir.path(), false);
    EnvVar env("http_proxy", "http://127.0.0.1:" + QByteArray::number(proxy.port()));
    useSettings(QStringLiteral("1"));
    TDM dm;
    EXPECT_TRUE(balance(dm).startsWith(QStringLiteral("SMS")));
    EXPECT_TRUE(proxy.log().contains("/soap?service=SService1")) << proxy.log().toStdString();
}

TEST_F(GatewayProxy, EveryOtherValueGoesDirect)
{
    // The system proxy points at a port where nothing listens: only a direct call can succeed.
    EnvVar env("http_proxy", "http://127.0.0.1:" + QByteArray::number(freePort()));
    // PROXY values 0, empty and 2 all mean no proxy, even with credentials set. A direct call
    // succeeds while the dead system proxy would have failed.
    for (const QString& value : {QStringLiteral("0"), QString(), QStringLiteral("2")}) {
        useSettings(value, QStringLiteral("proxyuser"), QStringLiteral("proxy-secret"));
        TDM dm;
        EXPECT_FALSE(dm.HTTPChannel1.UseProxy) << value.toStdString();
        EXPECT_TRUE(balance(dm).startsWith(QStringLiteral("SMS"))) << value.toStdString();
    }

    // The web service never takes the proxy settings.
    useSettings(QStringLiteral("1"), QStringLiteral("proxyuser"), QStringLiteral("proxy-secret"));
    TDM dm;
    // The web service call succeeds with PROXY=1. It reaches the sandbox directly, past the dead
    // system proxy.
    EXPECT_EQ(dm.BindZuvoWSSoap()->SelSum(QStringLiteral("P1"), QStringLiteral("pw")), 1000);
    // The SService1 call under the same settings is sent to the dead proxy and must fail.
    EXPECT_THROW(balance(dm), TGatewayError) << "PROXY 1 with an unreachable system proxy";
}
