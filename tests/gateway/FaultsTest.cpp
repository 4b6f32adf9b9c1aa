// Every fault the sandbox can inject reaches both clients as a clear TGatewayError within the timeout.
#include "SService1Args.h"
#include "SandboxProcess.h"
#include "TGatewayError.h"
#include "THttpClient.h"
#include "TSService1.h"
#include "TZuvoWSSoap.h"
#include "TempFolder.h"

#include <QTcpServer>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

// One sandbox process serves every test of the suite, while each test gets its own temporary
// folder and settings. Each test ends with the sandbox's fault cleared, so a test that stops early
// cannot leave an injected fault for the next one.
class GatewayFaults : public TempFolderTest
{
protected:
    static void SetUpTestSuite()
    {
        // Started once for the suite. Both calls below sign in as account F1 with password pw, so
        // it must exist before any test runs.
        sandbox = std::make_unique<TSandboxProcess>();
        sandbox->addAccount(QStringLiteral("F1"), QStringLiteral("pw"), 1000000, 1000);
    }
    static void TearDownTestSuite() { sandbox.reset(); }

    void SetUp() override
    {
        TempFolderTest::SetUp();
        // Connect and transfer timeouts of 1 are short enough that the "delay" case's 3000 ms
        // answer outlasts them and ends as "timed out", without the test waiting for the sandbox
        // to answer.
        writeSettings({QStringLiteral("[Setting]"), QStringLiteral("HttpConnectTimeout=1"),
                       QStringLiteral("HttpTimeout=1")});
        // Must follow writeSettings, so the clients made afterwards read these timeouts.
        loadGlobal();
    }
    void TearDown() override
    {
        // The loop below also clears the fault after each case. This second clear covers a test
        // that returns early, for example through a fatal assertion.
        sandbox->setFault(QStringLiteral("none"));
        TempFolderTest::TearDown();
    }

    // The calls under test: an SService1 account check and a web service submission.
    static QString soapCall()
    {
        // The call returns the gateway's answer text. Any failure reaches the tests as a
        // TGatewayError, which they catch.
        return GetSService1(false, sandbox->sservice1Endpoint())
            ->Balance(SoapHexText(QStringLiteral("F1")), SoapPassword(QStringLiteral("pw")), 1);
    }
    static QString wsCall()
    {
        // The web service client is built from the sandbox's service description.
        // AnswersAreCappedInSize relies on this description being read and cached by the first
        // call.
        return GetZuvoWSSoap(true, sandbox->zuvoWSDescription())
            ->BatchSend2(QStringLiteral("F1"), QStringLiteral("pw"), QStringLiteral("13800000001"),
                         QStringLiteral("x"), QString(), QString());
    }

    // Created in SetUpTestSuite and reset in TearDownTestSuite, which stops the sandbox process.
    static std::unique_ptr<TSandboxProcess> sandbox;
};

std::unique_ptr<TSandboxProcess> GatewayFaults::sandbox;

// Seven fault cases against each of two clients make fourteen faulty calls, plus one clean call
// per client at the end.
TEST_F(GatewayFaults, EachFaultKindBecomesAClearError)
{
    // Each case gives a sandbox fault kind, its extra fields, the error kind the client must raise
    // and a fragment its message must hold. "malformed" appears three times: with no text, with a
    // document type declaration that names an external entity, and with plain text that is not
    // XML.
    const struct
    {
        const char* kind;
        QMap<QString, QString> fields;
        TGatewayError::Kind expected;
        const char* message;
    } cases[] = {
        {"http500", {}, TGatewayError::Kind::Http, "HTTP 500"},
        {"soapfault",
         {{QStringLiteral("text"), QStringLiteral("disk full\n  at Stack.Trace()")}},
         TGatewayError::Kind::Fault,
         "SOAP fault soap:"},
        {"malformed", {}, TGatewayError::Kind::Answer, "malformed XML"},
        {"malformed",
         {{QStringLiteral("text"),
           QStringLiteral("<!DOCTYPE x [<!ENTITY e SYSTEM \"file:///etc/passwd\">]><x>&e;</x>")}},
         TGatewayError::Kind::Answer,
         "document type declaration"},
        {"malformed",
         {{QStringLiteral("text"), QStringLiteral("Service Unavailable")}},
         TGatewayError::Kind::Answer,
         "unreadable answer"},
        {"drop", {}, TGatewayError::Kind::Transport, "POST http://127.0.0.1"},
        {"delay",
         {{QStringLiteral("ms"), QStringLiteral("3000")}},
         TGatewayError::Kind::Transport,
         "timed out"},
    };
    // Both clients run the same table, so each fault must produce the same error kind over either
    // transport.
    const std::pair<const char*, std::function<QString()>> clients[] = {{"SService1", soapCall},
                                                                        {"ZuvoWS", wsCall}};
    for (const auto& client : clients) {
        for (const auto& c : cases) {
            // A copy, because the cases are const and each fault also gets count=1.
            QMap<QString, QString> fields = c.fields;
            fields.insert(QStringLiteral("count"), QStringLiteral("1"));
            sandbox->setFault(QString::fromLatin1(c.kind), fields);
            try {
                // If this returns instead of throwing, the fault went unnoticed, and the result is
                // reported as a failure.
                const QString result = client.second();
                ADD_FAILURE() << client.first << " " << c.kind << ": no error, result "
                              << result.toStdString();
            } catch (const TGatewayError& e) {
                EXPECT_EQ(e.kind(), c.expected)
                    << client.first << " " << c.kind << ": " << e.message().toStdString();
                EXPECT_TRUE(e.message().contains(QLatin1String(c.message)))
                    << client.first << " " << c.kind << ": " << e.message().toStdString();
                // The soapfault text holds a newline and a stack frame. The message must still be
                // one line, so the client must not copy that text into it as it stands.
                EXPECT_FALSE(e.message().contains(QLatin1Char('\n'))) << "one line for the log";
            }
            // Cleared before the next case, so each case sees only its own fault.
            sandbox->setFault(QStringLiteral("none"));
        }
        // The next call after a fault works again.
        EXPECT_FALSE(client.second().isEmpty()) << client.first;
    }
}

TEST_F(GatewayFaults, AnswersAreCappedInSize)
{
    EXPECT_FALSE(wsCall().isEmpty()); // the description is read and cached with the default cap
    // The cap is loaded only after the description has been read. So it applies to the 5000-byte
    // answers below and not to the description fetch.
    writeSettings({QStringLiteral("[Setting]"), QStringLiteral("HttpMaxResponse=4000")});
    loadGlobal();
    for (const auto& call : {soapCall, wsCall}) {
        // Each call receives 5000 'x' characters, more than the 4000-byte cap. It must fail as a
        // Transport error naming the cap instead of returning the text.
        sandbox->setFault(QStringLiteral("refusal"),
                          {{QStringLiteral("text"), QString(5000, QLatin1Char('x'))}});
        try {
            call();
            ADD_FAILURE() << "no error";
        } catch (const TGatewayError& e) {
            EXPECT_EQ(e.kind(), TGatewayError::Kind::Transport);
            EXPECT_TRUE(e.message().contains(QLatin1String("answer larger than 4000 bytes")))
                << e.message().toStdString();
        }
    }
}

// A refusal is returned to the caller unchanged, non-ASCII text included, and is not thrown. This
// is unlike the faults above.
TEST_F(GatewayFaults, RefusalIsAResultNotAnError)
{
    sandbox->setFault(QStringLiteral("refusal"), {{QStringLiteral("text"), QStringLiteral("Fail:余额不足")}});
    EXPECT_EQ(soapCall(), QStringLiteral("Fail:余额不足"));
    EXPECT_EQ(wsCall(), QStringLiteral("Fail:余额不足"));
}

TEST_F(GatewayFaults, UnreachableGatewayAndMissingDescription)
{
    // A port that was free a moment ago: nothing listens there.
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
    // The port was free while probe listened. After close, nothing listens on it, unless another
    // process takes it in the meantime.
    const quint16 closed = probe.serverPort();
    probe.close();
    try {
        // Connecting is refused. The Transport error's message must name the endpoint's address,
        // port and path.
        GetSService1(false, QStringLiteral("http://127.0.0.1:%1/soap").arg(closed))->HelloWorld();
        ADD_FAILURE() << "no error";
    } catch (const TGatewayError& e) {
        EXPECT_EQ(e.kind(), TGatewayError::Kind::Transport);
        EXPECT_TRUE(e.message().contains(QStringLiteral("127.0.0.1:%1/soap").arg(closed)))
            << e.message().toStdString();
    }

    // This HTTP 500 fault with op=WSDL makes the service description fetch fail.
    sandbox->setFault(QStringLiteral("http500"), {{QStringLiteral("op"), QStringLiteral("WSDL")}});
    try {
        // The error is expected from GetZuvoWSSoap itself, before any method is called on the
        // client.
        GetZuvoWSSoap(true, sandbox->url(QStringLiteral("/WSS/ZuvoWS.asmx?wsdl")));
        ADD_FAILURE() << "no error";
    } catch (const TGatewayError& e) {
        EXPECT_TRUE(e.message().startsWith(QLatin1String("service description not found")))
            << e.message().toStdString();
    }
    sandbox->setFault(QStringLiteral("none"));
    // Once the fault is cleared, a fresh binding to the same address works. So a failed
    // description fetch does not block the next one.
    EXPECT_EQ(GetZuvoWSSoap(true, sandbox->url(QStringLiteral("/WSS/ZuvoWS.asmx?wsdl")))->HelloWorld(),
              QStringLiteral("Hello World"));
}

TEST_F(GatewayFaults, WrongActionIsRefusedByTheService)
{
    // A client bound to the wrong namespace sends actions the service does not know.
    TZuvoWSSoap ws(std::make_shared<THttpClient>(), sandbox->url(QStringLiteral("/WSS/ZuvoWS.asmx")),
                   QStringLiteral("http://example.invalid/"));
    try {
        // The service does not know actions in the namespace example.invalid. It answers with a
        // SOAP fault, which the client raises as Kind::Fault.
        ws.HelloWorld();
        ADD_FAILURE() << "no error";
    } catch (const TGatewayError& e) {
        EXPECT_EQ(e.kind(), TGatewayError::Kind::Fault);
        EXPECT_TRUE(e.message().contains(QLatin1String("was not recognized"))) << e.message().toStdString();
    }
}
