// Certificates are verified: a self-signed gateway is refused unless TlsCAFile trusts it explicitly.
#include "SandboxProcess.h"
#include "TGatewayError.h"
#include "TSService1.h"
#include "TZuvoWSSoap.h"
#include "TempFolder.h"

#include <QProcess>
#include <gtest/gtest.h>

class GatewayTls : public TempFolderTest
{
protected:
    void SetUp() override
    {
        TempFolderTest::SetUp();
        cert = dir.filePath(QStringLiteral("cert.pem"));
        key = dir.filePath(QStringLiteral("key.pem"));
        QProcess openssl;
        openssl.start(QStringLiteral("openssl"),
                      {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
                       QStringLiteral("rsa:2048"), QStringLiteral("-nodes"), QStringLiteral("-keyout"), key,
                       QStringLiteral("-out"), cert, QStringLiteral("-days"), QStringLiteral("2"),
                       QStringLiteral("-subj"), QStringLiteral("/CN=127.0.0.1"), QStringLiteral("-addext"),
                       QStringLiteral("subjectAltName=IP:127.0.0.1")});
        // Fails the setup when openssl does not finish within 60 seconds, or cannot be started at
        // all.
        ASSERT_TRUE(openssl.waitForFinished(60000));
        ASSERT_EQ(openssl.exitCode(), 0) << openssl.readAllStandardError().toStdString();
    }

    QString cert;
    QString key;
};

// With no trust setting, the call must fail as a Transport error that mentions the certificate.
// Once TlsCAFile names this certificate, both services answer over https.
TEST_F(GatewayTls, SelfSignedGatewayNeedsExplicitTrust)
{
    TSandboxProcess sandbox({QStringLiteral("--tls-cert"), cert, QStringLiteral("--tls-key"), key});
    ASSERT_TRUE(sandbox.url().startsWith(QLatin1String("https://")));

    writeSettings({QStringLiteral("[Setting]")});
    // Settings are read again after each write, so the next service object sees the change.
    loadGlobal();
    try {
        GetSService1(false, sandbox.sservice1Endpoint())->HelloWorld();
        ADD_FAILURE() << "an unknown certificate was accepted";
    } catch (const TGatewayError& e) {
        EXPECT_EQ(e.kind(), TGatewayError::Kind::Transport);
        EXPECT_TRUE(e.message().contains(QLatin1String("certificate"))) << e.message().toStdString();
    }

    writeSettings({QStringLiteral("[Setting]"), QStringLiteral("TlsCAFile=") + cert});
    loadGlobal();
    EXPECT_EQ(GetSService1(false, sandbox.sservice1Endpoint())->HelloWorld(), QStringLiteral("Hello World"));
    // Reads the description over https; the endpoint it yields must be https on the loopback
    // address too.
    auto ws = GetZuvoWSSoap(true, sandbox.zuvoWSDescription());
    EXPECT_TRUE(ws->caller().endpoint().startsWith(QLatin1String("https://127.0.0.1:")));
    EXPECT_EQ(ws->HelloWorld(), QStringLiteral("Hello World"));
}
