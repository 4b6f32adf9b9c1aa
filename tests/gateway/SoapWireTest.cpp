// Requests compared byte for byte with captured wire examples; answers, faults and broken XML read back.
#include "QtPrinters.h"
#include "SService1Args.h"
#include "SoapXml.h"
#include "TGatewayError.h"
#include "TSService1.h"
#include "TServiceDescription.h"
#include "TZuvoWSSoap.h"

#include <QFile>
#include <gtest/gtest.h>

namespace {

// Reads one captured wire example from the ZUVO_TEST_DATA folder. A file that will not open
// records a non-fatal failure naming it, so the comparison that follows fails too instead of the
// test stopping.
QByteArray example(const char* name)
{
    QFile f(QStringLiteral(ZUVO_TEST_DATA "/") + QString::fromLatin1(name));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << name;
    return f.readAll();
}

// The value of one header line of a captured request.
QByteArray exampleHeader(const char* file, const QByteArray& name)
{
    // The captures end lines with CR LF, and splitting on '\n' leaves the '\r' on each line;
    // trimmed() removes it. The result is the whole line, name included (for example "SOAPAction:
    // ..."), because that is the form the caller's header list holds. The first line whose prefix
    // is the name and a colon wins, matched case-sensitively; a missing header gives an empty
    // array.
    for (const QByteArray& line : example(file).split('\n'))
        if (line.startsWith(name + ':'))
            return line.trimmed();
    return {};
}

// The SService1 operation definition with this exact name.
const TSoapOperationDef& sop(const char* name)
{
    return *FindSoapOperation(SService1Operations(), QString::fromLatin1(name));
}

// The same lookup in the ZuvoWS operation table.
const TSoapOperationDef& wop(const char* name)
{
    return *FindSoapOperation(ZuvoWSOperations(), QString::fromLatin1(name));
}

} // namespace

// Builds the SendSms request without sending it. The eight values follow the operation's parameter
// order: text values go through SoapHexText, while the password string, SoapSendType and the final
// "1001" go in as they are.
TEST(SoapWire, SService1SendSmsMatchesTheCapturedRequest)
{
    auto ws = GetSService1(false, QStringLiteral("http://127.0.0.1:9/soap/SService1.asmx"));
    const QString content = QStringLiteral("您的验证码是 246810，请勿泄露。");
    const QByteArray body = ws->caller().requestBody(
        sop("SendSms"),
        {SoapHexText(QStringLiteral("S1")), QStringLiteral("887C7DD248C4F105F113F91FBDC27008"),
         SoapHexText(QStringLiteral("13800138000,13800138001")), SoapHexText(content),
         SoapHexText(QStringLiteral("12")), SoapHexText(QString()), SoapSendType, QStringLiteral("1001")});
    // Byte-for-byte equality, so any change in whitespace, namespace prefixes, escaping or
    // attribute order in the built envelope fails here.
    EXPECT_EQ(body, example("sservice1-soap11-rpc-SendSms.request.xml"));
    // Headers are checked by containment, so the caller may add headers of its own; only
    // Content-Type and SOAPAction must match the capture line for line.
    const QList<QByteArray> headers = ws->caller().requestHeaders(sop("SendSms"));
    EXPECT_TRUE(
        headers.contains(exampleHeader("sservice1-soap11-rpc-SendSms.request-headers.txt", "Content-Type")));
    EXPECT_TRUE(
        headers.contains(exampleHeader("sservice1-soap11-rpc-SendSms.request-headers.txt", "SOAPAction")));
}

TEST(SoapWire, SService1BalanceEnvelopeAndAction)
{
    auto ws = GetSService1(false, QStringLiteral("http://127.0.0.1:9/soap"));
    const QByteArray body = ws->caller().requestBody(
        sop("Balance"), {SoapHexText(QStringLiteral("S1")),
                         QStringLiteral("887C7DD248C4F105F113F91FBDC27008"), QStringLiteral("17")});
    // This body equals the captured request that the service faulted for its SOAPAction. The body
    // alone cannot tell a right request from that one, so the action header is checked literally
    // below.
    EXPECT_EQ(body, example("sservice1-soap11-fault-wrong-soapaction.request.xml"));
    EXPECT_TRUE(ws->caller()
                    .requestHeaders(sop("Balance"))
                    .contains("SOAPAction: \"urn:QvServerSoap-SService1#Balance\""));
}

// The content holds '<', '>' and '&', so the body matches the capture only if these are escaped
// exactly as the capture has them.
TEST(SoapWire, ZuvoWSBatchSend2MatchesTheCapturedRequest)
{
    TZuvoWSSoap ws(nullptr, QStringLiteral("http://127.0.0.1:9/WSS/ZuvoWS.asmx"),
                   QStringLiteral("http://tempuri.org/"));
    const QByteArray body = ws.caller().requestBody(
        wop("BatchSend2"),
        {QStringLiteral("Z1"), QStringLiteral("pw1"), QStringLiteral("13800000001,13800000002"),
         QStringLiteral("验证码 1234 <ok> & done"), QStringLiteral("88"), QStringLiteral("20261231235959")});
    EXPECT_EQ(body, example("zuvows-soap12-BatchSend2.request.xml"));
    // Exact list equality: SOAP 1.2 carries the action inside Content-Type, so any separate
    // SOAPAction or other extra header fails this check.
    EXPECT_EQ(
        ws.caller().requestHeaders(wop("BatchSend2")),
        QList<QByteArray>{exampleHeader("zuvows-soap12-BatchSend2.request-headers.txt", "Content-Type")});
}

// The tables keep each service's own casing, RECNO beside RecNO and cell beside Cell, because the
// wire names must match case for case. The two counts catch an operation added to or dropped from
// either table.
TEST(SoapWire, ParameterNamesKeepTheirSpelling)
{
    EXPECT_EQ(sop("SendSms").params.last().name, QStringLiteral("RECNO"));
    EXPECT_EQ(sop("SendMMS").params.last().name, QStringLiteral("RecNO"));
    EXPECT_EQ(wop("GetReportFail").params[2].name, QStringLiteral("cell"));
    EXPECT_EQ(wop("BatchSend2").params[4].name, QStringLiteral("Cell"));
    EXPECT_EQ(ZuvoWSOperations().size(), 25);
    EXPECT_EQ(SService1Operations().size(), 15);
}

// XML readers turn a literal CR LF into LF, so "a\r\nb" comes back unchanged only if the builder
// writes the carriage return in a form that survives reading.
TEST(SoapWire, CarriageReturnsSurviveTheEnvelope)
{
    const QByteArray body =
        BuildDocLiteralRequest(QStringLiteral("urn:x"), QStringLiteral("Op"),
                               {TSoapArg{QStringLiteral("Content"), QStringLiteral("a\r\nb")}});
    const TSoapRequest req = ReadSoapRequest(body);
    // Stops the test before args[0] is read when no argument was parsed.
    ASSERT_EQ(req.args.size(), 1);
    EXPECT_EQ(req.args[0].value, QStringLiteral("a\r\nb"));
}

// One SOAP 1.1 and one SOAP 1.2 capture each for a result and for a fault. The 1.1 fault code is
// soap:Client and the 1.2 one is soap:Sender. The "{0}"-style placeholders are compared as the
// captured text has them.
TEST(SoapReply, ReadsResultsAndFaultsOfBothVersions)
{
    const TSoapReply sms = ReadSoapReply(example("sservice1-soap11-rpc-SendSms.response.xml"));
    EXPECT_FALSE(sms.isFault);
    EXPECT_EQ(sms.responseName, QStringLiteral("SendSmsResponse"));
    EXPECT_EQ(sms.result, QStringLiteral("8"));

    const TSoapReply batch = ReadSoapReply(example("zuvows-soap12-BatchSend2.response.xml"));
    EXPECT_EQ(batch.responseName, QStringLiteral("BatchSend2Response"));
    EXPECT_EQ(batch.result, QStringLiteral("1"));

    const TSoapReply f11 = ReadSoapReply(example("sservice1-soap11-fault-wrong-soapaction.response.xml"));
    EXPECT_TRUE(f11.isFault);
    EXPECT_EQ(f11.faultCode, QStringLiteral("soap:Client"));
    EXPECT_EQ(FaultSummary(f11.faultText),
              QStringLiteral("System.Web.Services.Protocols.SoapException: Server did "
                             "not recognize the value of HTTP Header {0}: {1}."));

    const TSoapReply f12 = ReadSoapReply(example("zuvows-soap12-fault-unknown-operation.response.xml"));
    EXPECT_TRUE(f12.isFault);
    EXPECT_EQ(f12.faultCode, QStringLiteral("soap:Sender"));
    EXPECT_TRUE(FaultSummary(f12.faultText).endsWith(QStringLiteral("The action '{0}' was not recognized.")));
}

// Each case must throw a TGatewayError of kind Answer whose message contains the listed fragment.
// Returning normally is a failure. Any other exception type is not caught, so it leaves the loop
// and fails the test. A document type declaration is refused outright, whether its entities are
// internal or external; an entity used without one is plain malformed XML.
TEST(SoapReply, RefusesWhatIsNotACompleteEnvelope)
{
    const QByteArray whole = example("zuvows-soap12-BatchSend2.response.xml");
    const struct
    {
        const char* what;
        QByteArray xml;
        const char* message;
    } cases[] = {
        {"empty", QByteArray(), "malformed XML"},
        {"truncated", whole.left(whole.size() / 2), "malformed XML"},
        {"html page", "<html><body>Service Unavailable</body></html>", "not a SOAP envelope"},
        {"no body", "<s:Envelope xmlns:s=\"http://www.w3.org/2003/05/soap-envelope\"></s:Envelope>",
         "empty body"},
        {"crossed tags",
         "<s:Envelope xmlns:s=\"http://www.w3.org/2003/05/soap-envelope\"><s:Body></s:Envelope>",
         "malformed XML"},
        {"entity expansion",
         "<?xml version=\"1.0\"?><!DOCTYPE s [<!ENTITY a \"aaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;\">]>"
         "<s:Envelope xmlns:s=\"http://www.w3.org/2003/05/soap-envelope\"><s:Body><R><X>&b;</X></R></s:Body>"
         "</s:Envelope>",
         "document type declaration"},
        {"external entity",
         "<?xml version=\"1.0\"?><!DOCTYPE s [<!ENTITY x SYSTEM \"file:///etc/passwd\">]>"
         "<s:Envelope xmlns:s=\"http://www.w3.org/2003/05/soap-envelope\"><s:Body><R><X>&x;</X></R></s:Body>"
         "</s:Envelope>",
         "document type declaration"},
        {"undeclared entity",
         "<s:Envelope xmlns:s=\"http://www.w3.org/2003/05/soap-envelope\"><s:Body><R><X>&x;</X></R></s:Body>"
         "</s:Envelope>",
         "malformed XML"},
    };
    for (const auto& c : cases) {
        try {
            ReadSoapReply(c.xml);
            // Reached only when ReadSoapReply returned without throwing.
            ADD_FAILURE() << c.what << ": no error";
        } catch (const TGatewayError& e) {
            EXPECT_EQ(e.kind(), TGatewayError::Kind::Answer) << c.what;
            EXPECT_TRUE(e.message().contains(QLatin1String(c.message)))
                << c.what << ": " << e.message().toStdString();
        }
    }
}

// An element with a flood of attributes costs the XML reader time that grows with their square; such an
// answer is refused before it is read, and only the attributes themselves count.
TEST(SoapReply, AttributeFloodsAreRefusedBeforeTheyAreRead)
{
    // Wraps one result element as the only child of R in a SOAP 1.1 body.
    const auto envelope = [](const QByteArray& resultElement) {
        return "<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\"><s:Body><R>" +
               resultElement + "</R></s:Body></s:Envelope>";
    };
    // n attributes with distinct names, so the flood is well-formed. For example, n = 2 gives "
    // a0='x' a1='x'".
    const auto attributes = [](int n) {
        QByteArray a;
        for (int i = 0; i < n; ++i)
            a += " a" + QByteArray::number(i) + "='x'";
        return a;
    };
    // 5000 '=' signs placed where they are not attributes: the cases using them pass only if the
    // count ignores '=' inside quoted values, text, CDATA and comments.
    const QByteArray manyEquals(5000, '=');
    const struct
    {
        const char* what;
        QByteArray xml;
        bool refused;
    } cases[] = {
        {"200,000 attributes", envelope("<X" + attributes(200000) + "/>"), true},
        {"one over the limit", envelope("<X" + attributes(MaxXmlAttributes + 1) + "/>"), true},
        {"at the limit", envelope("<X" + attributes(MaxXmlAttributes) + ">1</X>"), false},
        {"equals signs in a quoted value", envelope("<X a=\"" + manyEquals + "\">1</X>"), false},
        {"equals signs in text and character data",
         envelope("<X>" + manyEquals + "<![CDATA[" + manyEquals + "]]><!--" + manyEquals + "--></X>"), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        bool refused = false;
        try {
            ReadSoapReply(c.xml);
        } catch (const TGatewayError& e) {
            // Only an error that mentions attributes counts as a refusal. Any other error is
            // reported and leaves refused false, so a case expected to be refused fails at the
            // check below as well.
            refused = e.message().contains(QLatin1String("attributes"));
            if (!refused)
                ADD_FAILURE() << e.message().toStdString();
        }
        EXPECT_EQ(refused, c.refused);
    }
}

// Parse selects a port by service name and port name. ZuvoWSSoap12 is SOAP 1.2 and ZuvoWSSoap is
// not. An unknown port and a document that is not a service description both throw. The endpoints
// come back as written in the captures, port 18080 included.
TEST(ServiceDescription, FindsPortsOfTheCapturedDescriptions)
{
    const QByteArray zuvo = example("ZuvoWS.wsdl");
    const TServicePort p12 =
        TServiceDescription::Parse(zuvo, QStringLiteral("ZuvoWS"), QStringLiteral("ZuvoWSSoap12"));
    EXPECT_EQ(p12.endpoint, QStringLiteral("http://127.0.0.1:18080/WSS/ZuvoWS.asmx"));
    EXPECT_EQ(p12.targetNamespace, QStringLiteral("http://tempuri.org/"));
    EXPECT_TRUE(p12.soap12);
    EXPECT_FALSE(
        TServiceDescription::Parse(zuvo, QStringLiteral("ZuvoWS"), QStringLiteral("ZuvoWSSoap")).soap12);
    EXPECT_THROW(TServiceDescription::Parse(zuvo, QStringLiteral("ZuvoWS"), QStringLiteral("Nope")),
                 TGatewayError);
    EXPECT_THROW(TServiceDescription::Parse(example("zuvows-soap12-BatchSend2.response.xml"),
                                            QStringLiteral("ZuvoWS"), QStringLiteral("ZuvoWSSoap12")),
                 TGatewayError);
    const TServicePort s1 = TServiceDescription::Parse(example("SService1.wsdl"), QStringLiteral("SService1"),
                                                       QStringLiteral("SService1Soap"));
    EXPECT_EQ(s1.endpoint, QStringLiteral("http://127.0.0.1:18080/soap/SService1.asmx"));
}

// Pins the argument encodings: an empty string stays empty, SoapContent writes bytes as uppercase
// hex (0x01, 0xAB gives "01AB"), the decoder also accepts lowercase digits, and a reply text that
// is not hex throws.
TEST(SService1Args, EncodingsAndDecoders)
{
    EXPECT_EQ(SoapHexText(QStringLiteral("S1")), QStringLiteral("53003100"));
    EXPECT_EQ(SoapHexText(QString()), QString());
    EXPECT_EQ(SoapPassword(QStringLiteral("pw1")), QStringLiteral("6E41B2A40D4B468E72F9C010F750921E"));
    EXPECT_EQ(SoapContent(QByteArray("\x01\xab", 2)), QStringLiteral("01AB"));
    EXPECT_EQ(DecodeSoapHexText(QStringLiteral("53003100")), QStringLiteral("S1"));
    EXPECT_EQ(DecodeSoapHexText(QStringLiteral("184f")), QStringLiteral("优"));
    EXPECT_THROW(DecodeSoapHexText(QStringLiteral("Fail:账号或密码错误")), TGatewayError);

    // Records are separated by "/###/" and fields by "/@@@/". Empty fields are kept, blanks and
    // commas inside a field are untouched, and empty input gives no records. For example,
    // "a/@@@/b/###/c" gives [[a, b], [c]].
    const struct
    {
        QString decoded;
        QList<QStringList> records;
    } splits[] = {
        {QString(), {}},
        {QStringLiteral("138/@@@/hi, there/@@@//@@@/12/@@@/sp/@@@/C1/@@@/c/@@@/2026-01-02 03:04:05"),
         {{QStringLiteral("138"), QStringLiteral("hi, there"), QString(), QStringLiteral("12"),
           QStringLiteral("sp"), QStringLiteral("C1"), QStringLiteral("c"),
           QStringLiteral("2026-01-02 03:04:05")}}},
        {QStringLiteral("a/@@@/b/###/c"),
         {{QStringLiteral("a"), QStringLiteral("b")}, {QStringLiteral("c")}}},
    };
    for (const auto& s : splits)
        EXPECT_EQ(SplitSoapRecords(s.decoded), s.records);

    // The registration text is split on "$$$$$": the first piece goes to CorpName, the fifth to
    // Email and the sixth to Memo. A single piece leaves Memo empty.
    const TRegInfo info = ParseRegInfo(
        SoapHexText(QStringLiteral("公司$$$$$张三$$$$$010-1$$$$$13800000000$$$$$a@b.c$$$$$备注 x")));
    EXPECT_EQ(info.CorpName, QStringLiteral("公司"));
    EXPECT_EQ(info.Email, QStringLiteral("a@b.c"));
    EXPECT_EQ(info.Memo, QStringLiteral("备注 x"));
    EXPECT_EQ(ParseRegInfo(SoapHexText(QStringLiteral("only"))).Memo, QString());
}
