// Both clients against the sandbox over loopback: every operation the system calls, through both
// binders and through the data module.
#include "SService1Args.h"
#include "SandboxProcess.h"
#include "SoapXml.h"
#include "TClientDataSet.h"
#include "TDM.h"
#include "TGatewayError.h"
#include "TGatewayProcs.h"
#include "THttpClient.h"
#include "TSService1.h"
#include "TZuvoWSSoap.h"
#include "TempFolder.h"
#include "TextUtils.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// Shorthand for SoapHexText, applied to most text arguments of the SService1 calls below.
QString H(const QString& text)
{
    return SoapHexText(text);
}

} // namespace

// Each test gets a fresh temporary folder whose settings point at one shared sandbox process.
class GatewayClients : public TempFolderTest
{
protected:
    // The sandbox starts before the suite's first test and stops after its last, so accounts and
    // cards persist between tests; the tests below use distinct corporation names.
    static void SetUpTestSuite() { sandbox = std::make_unique<TSandboxProcess>(); }
    static void TearDownTestSuite() { sandbox.reset(); }

    void SetUp() override
    {
        TempFolderTest::SetUp();
        // The settings select SOAP, no proxy and record number 7. URL0 points at the sandbox's
        // ZuvoWS description and URl2 at its SService1 endpoint, and loadGlobal reads them into
        // Global.
        writeSettings({QStringLiteral("[Setting]"), QStringLiteral("method=soap"), QStringLiteral("PROXY=0"),
                       QStringLiteral("RecNo=7"), QStringLiteral("URL0=") + sandbox->zuvoWSDescription(),
                       QStringLiteral("URl2=") + sandbox->sservice1Endpoint()});
        loadGlobal();
    }

    static std::unique_ptr<TSandboxProcess> sandbox;
};

std::unique_ptr<TSandboxProcess> GatewayClients::sandbox;

TEST_F(GatewayClients, SService1AccountAndSubmissions)
{
    sandbox->addAccount(QStringLiteral("S1"), QStringLiteral("pw1"), 10, 5);
    auto ws = GetSService1(false, Global->URl2);
    // The password goes through SoapPassword, while names and text go through H.
    const QString pwd = SoapPassword(QStringLiteral("pw1"));

    EXPECT_EQ(ws->HelloWorld(), QStringLiteral("Hello World"));
    // Balance answers with text: SMS for a good password, Fail for a wrong one, with no exception.
    EXPECT_TRUE(ws->Balance(H(QStringLiteral("S1")), pwd, 7).startsWith(QStringLiteral("SMS")));
    EXPECT_TRUE(ws->Balance(H(QStringLiteral("S1")), SoapPassword(QStringLiteral("bad")), 7)
                    .startsWith(QStringLiteral("Fail")));

    // Two comma-separated numbers become two journal entries. The content has a comma, an
    // ampersand and angle brackets, which must survive hex encoding and the XML body.
    const QString sms = ws->SendSms(
        H(QStringLiteral("S1")), pwd, H(QStringLiteral("13800000001,13800000002")),
        H(QStringLiteral("验证码 1, 2 & <3>")), H(QStringLiteral("12")), QString(), SoapSendType, 7);
    // A successful send returns an integer as text.
    EXPECT_TRUE(IsValidValue(sms, VkInteger)) << sms.toStdString();
    // The MMS bytes include NUL and 0xFF and go through SoapContent. The sandbox journals their
    // SHA-1, which is compared below.
    const QByteArray mms("\x00\x01MMS\xff", 6);
    const QString mmsResult =
        ws->SendMMS(H(QStringLiteral("S1")), pwd, H(QStringLiteral("13800000003")), SoapContent(mms),
                    H(QStringLiteral("标题 x")), H(QStringLiteral("9")),
                    H(QStringLiteral("2026-12-31 23:59:59")), SoapSendType, 7);
    EXPECT_TRUE(IsValidValue(mmsResult, VkInteger)) << mmsResult.toStdString();

    // Entries come in send order: the two SMS numbers, then the MMS.
    const QJsonArray j = sandbox->journal(QStringLiteral("S1"));
    ASSERT_EQ(j.size(), 3);
    EXPECT_EQ(j[0][QStringLiteral("phone")].toString(), QStringLiteral("13800000001"));
    EXPECT_EQ(j[1][QStringLiteral("phone")].toString(), QStringLiteral("13800000002"));
    EXPECT_EQ(j[0][QStringLiteral("content")].toString(), QStringLiteral("验证码 1, 2 & <3>"));
    EXPECT_EQ(j[0][QStringLiteral("extCode")].toString(), QStringLiteral("12"));
    // No send time was given for the SMS, so the journal holds an empty one.
    EXPECT_EQ(j[0][QStringLiteral("sendTime")].toString(), QString());
    // RECNO (SendSms) and RecNO (SendMMS) both arrived under their own names.
    EXPECT_EQ(j[0][QStringLiteral("recNo")].toInt(), 7);
    EXPECT_EQ(j[2][QStringLiteral("recNo")].toInt(), 7);
    EXPECT_EQ(j[2][QStringLiteral("content")].toString(), Sha1Hex(mms, mms.size()));
    EXPECT_EQ(j[2][QStringLiteral("title")].toString(), QStringLiteral("标题 x"));
    EXPECT_EQ(j[2][QStringLiteral("sendTime")].toString(), QStringLiteral("2026-12-31 23:59:59"));

    // A refusal is a result, not an error.
    const QString refused =
        ws->SendSms(H(QStringLiteral("S1")), pwd, H(QStringLiteral("13800000001")), H(QStringLiteral("x")),
                    QString(), QString(), QStringLiteral("XX"), 7);
    // Send type XX is refused, yet the call returns normally with a result that is not an integer.
    EXPECT_FALSE(IsValidValue(refused, VkInteger));
}

TEST_F(GatewayClients, SService1Receives)
{
    sandbox->addAccount(QStringLiteral("S2"), QStringLiteral("pw2"));
    auto ws = GetSService1(false, Global->URl2);
    const QString pwd = SoapPassword(QStringLiteral("pw2"));
    // With nothing queued, both receive calls return empty text.
    EXPECT_EQ(ws->GetSMS(H(QStringLiteral("S2")), pwd, 7), QString());
    EXPECT_EQ(ws->GetMMS(H(QStringLiteral("S2")), pwd, 7), QString());

    sandbox->queueSms({{QStringLiteral("corp"), QStringLiteral("S2")},
                       {QStringLiteral("phone"), QStringLiteral("13900000001")},
                       {QStringLiteral("content"), QStringLiteral("hello, world 你好")},
                       {QStringLiteral("ext"), QStringLiteral("55")},
                       {QStringLiteral("date"), QStringLiteral("2026-12-13 01:02:03")}});
    sandbox->queueSms({{QStringLiteral("corp"), QStringLiteral("S2")},
                       {QStringLiteral("phone"), QStringLiteral("13900000002")},
                       {QStringLiteral("content"), QStringLiteral("second")},
                       {QStringLiteral("senddate"), QStringLiteral("2026-12-13 01:00:00")}});
    // The reply is hex text; decoded and split, it gives one list of fields per queued message, in
    // queue order.
    const QList<QStringList> sms =
        SplitSoapRecords(DecodeSoapHexText(ws->GetSMS(H(QStringLiteral("S2")), pwd, 7)));
    ASSERT_EQ(sms.size(), 2);
    // A message queued with ext and date has 8 fields: phone at 0, content at 1, ext at 3 and date
    // at 7. The one queued with senddate has a ninth field holding it.
    ASSERT_EQ(sms[0].size(), 8);
    EXPECT_EQ(sms[0][0], QStringLiteral("13900000001"));
    EXPECT_EQ(sms[0][1], QStringLiteral("hello, world 你好"));
    EXPECT_EQ(sms[0][3], QStringLiteral("55"));
    EXPECT_EQ(sms[0][7], QStringLiteral("2026-12-13 01:02:03"));
    ASSERT_EQ(sms[1].size(), 9);
    EXPECT_EQ(sms[1][8], QStringLiteral("2026-12-13 01:00:00"));
    EXPECT_EQ(ws->GetSMS(H(QStringLiteral("S2")), pwd, 7), QString()) << "fetched messages leave the queue";

    // Binary content with a NUL is queued as Base64. The reply carries it as hex in field 2 and
    // its length, 8, in field 3.
    const QByteArray content("GIF89a\x00\x01", 8);
    sandbox->queueMms({{QStringLiteral("corp"), QStringLiteral("S2")},
                       {QStringLiteral("phone"), QStringLiteral("13900000003")},
                       {QStringLiteral("title"), QStringLiteral("a title")},
                       {QStringLiteral("content"), QString::fromLatin1(content.toBase64())}});
    const QList<QStringList> mms =
        SplitSoapRecords(DecodeSoapHexText(ws->GetMMS(H(QStringLiteral("S2")), pwd, 7)));
    ASSERT_EQ(mms.size(), 1);
    ASSERT_EQ(mms[0].size(), 10);
    EXPECT_EQ(mms[0][1], QStringLiteral("a title"));
    EXPECT_EQ(HexToBytes(mms[0][2]), content);
    EXPECT_EQ(mms[0][3], QStringLiteral("8"));
}

TEST_F(GatewayClients, SService1AccountDialogs)
{
    auto ws = GetSService1(false, Global->URl2);
    const QString corp = H(QStringLiteral("S3"));
    const QString pwd = SoapPassword(QStringLiteral("first"));
    // Reg on the new corporation S3 answers OK. GetReg then returns the stored details, which
    // ParseRegInfo turns back into the Chinese text.
    EXPECT_EQ(ws->Reg(corp, pwd, H(QStringLiteral("公司")), H(QStringLiteral("张三")),
                      H(QStringLiteral("010-1")), H(QStringLiteral("13800000000")),
                      H(QStringLiteral("a@b.c")), H(QStringLiteral("备注")), 7),
              QStringLiteral("OK"));
    const TRegInfo info = ParseRegInfo(ws->GetReg(corp, pwd, 7));
    EXPECT_EQ(info.CorpName, QStringLiteral("公司"));
    EXPECT_EQ(info.Memo, QStringLiteral("备注"));

    const QString pwd2 = SoapPassword(QStringLiteral("second"));
    // After the change the old password no longer authenticates, so repeating the same change
    // fails.
    EXPECT_EQ(ws->UpdatePassWord(corp, pwd, pwd2, 7), QStringLiteral("OK"));
    EXPECT_NE(ws->UpdatePassWord(corp, pwd, pwd2, 7), QStringLiteral("OK")) << "the old password is gone";

    // Charging with card C-1 and password cp answers 充值成功:50 and raises the account's mms count to
    // 50. A second use of the same card is refused.
    sandbox->addCard(QStringLiteral("C-1"), QStringLiteral("cp"), 1, 50);
    EXPECT_EQ(ws->ChargeUp(corp, pwd2, H(QStringLiteral("C-1")), H(QStringLiteral("cp")), 1, 7),
              QStringLiteral("充值成功:50"));
    EXPECT_EQ(sandbox->account(QStringLiteral("S3"))[QStringLiteral("mms")].toInt(), 50);
    EXPECT_NE(ws->ChargeUp(corp, pwd2, H(QStringLiteral("C-1")), H(QStringLiteral("cp")), 1, 7),
              QStringLiteral("充值成功:50"));

    // UnReg clears the account's registered flag in the sandbox.
    EXPECT_EQ(ws->UnReg(corp, pwd2, 7), QStringLiteral("OK"));
    EXPECT_FALSE(sandbox->account(QStringLiteral("S3"))[QStringLiteral("registered")].toBool());
}

TEST_F(GatewayClients, OneClientKeepsItsConnectionAlive)
{
    // One client posts four times to the same endpoint. newConnections is 1 on the first call and
    // 0 on the three after it.
    THttpClient http;
    // A parameterless HelloWorld request, sent with a SOAP 1.2 content type that carries the
    // action.
    const QByteArray body =
        BuildDocLiteralRequest(QStringLiteral("http://tempuri.org/"), QStringLiteral("HelloWorld"), {});
    const QList<QByteArray> headers = {
        "Content-Type: application/soap+xml; charset=utf-8; action=\"http://tempuri.org/HelloWorld\""};
    const QString endpoint = sandbox->url(QStringLiteral("/WSS/ZuvoWS.asmx"));
    EXPECT_EQ(http.post(endpoint, body, headers).newConnections, 1);
    for (int i = 0; i < 3; ++i) {
        const THttpReply again = http.post(endpoint, body, headers);
        EXPECT_EQ(again.status, 200);
        EXPECT_EQ(again.newConnections, 0) << "call " << i;
    }
}

TEST_F(GatewayClients, SService1Binders)
{
    // An empty address falls back to TSService1::DefaultAddress, whose value is pinned on the next
    // line.
    EXPECT_EQ(GetSService1(false, QString())->caller().endpoint(), TSService1::DefaultAddress);
    EXPECT_EQ(TSService1::DefaultAddress, QStringLiteral("http://localhost:9912/soap?service=SService1"));
    // With true, the given URL also becomes the endpoint, and a call through it succeeds.
    auto described = GetSService1(true, sandbox->url(QStringLiteral("/soap")));
    EXPECT_EQ(described->caller().endpoint(), sandbox->url(QStringLiteral("/soap")));
    EXPECT_EQ(described->HelloWorld(), QStringLiteral("Hello World"));
}

TEST_F(GatewayClients, ZuvoWSOperationsTheSystemCalls)
{
    // W1 starts with SelSum 10 and BalanceMMS 3. BatchSend2 to two numbers and Send to one take
    // SelSum from 10 to 7. The two MMS sends take BalanceMMS from 3 to 1.
    sandbox->addAccount(QStringLiteral("W1"), QStringLiteral("pw"), 10, 3);
    // Binding through the description at URL0 finds the sandbox's ZuvoWS.asmx as the endpoint.
    auto ws = GetZuvoWSSoap(true, Global->URL0);
    EXPECT_EQ(ws->caller().endpoint(), sandbox->url(QStringLiteral("/WSS/ZuvoWS.asmx")));
    const QString c = QStringLiteral("W1");
    const QString p = QStringLiteral("pw");

    EXPECT_EQ(ws->HelloWorld(), QStringLiteral("Hello World"));
    EXPECT_EQ(ws->SelSum(c, p), 10);
    // A wrong password gives a negative count, not an exception.
    EXPECT_LT(ws->SelSum(c, QStringLiteral("wrong")), 0);
    EXPECT_TRUE(
        IsValidValue(ws->BatchSend2(c, p, QStringLiteral("13800000001,13800000002"), QStringLiteral("a, b"),
                                    QStringLiteral("7"), QStringLiteral("20140305080706")),
                     VkInteger));
    // Send reports success as 0, while the batch calls return an integer as text.
    EXPECT_EQ(ws->Send(c, p, QStringLiteral("13800000003"), QStringLiteral("test"), QString(), QString()), 0);
    const QByteArray mms("\x01\x02\x03", 3);
    // The ZuvoWS MMS calls take their content as Base64 text.
    const QString b64 = BytesToBase64(mms, mms.size());
    EXPECT_TRUE(IsValidValue(ws->BatchSendMMS2(c, p, QStringLiteral("13800000004"), b64, QStringLiteral("t"),
                                               QStringLiteral("8"), QString()),
                             VkInteger));
    EXPECT_TRUE(IsValidValue(
        ws->SendMMS(c, p, QStringLiteral("13800000005"), b64, QStringLiteral("t2"), QString(), QString()),
        VkInteger));
    EXPECT_EQ(ws->SelSum(c, p), 7);
    EXPECT_EQ(ws->BalanceMMS(c, p), QStringLiteral("1"));

    const QJsonArray j = sandbox->journal(c);
    // Five entries: two from BatchSend2, one from Send, then the two MMS sends. Entry 3 is
    // BatchSendMMS2, journaled with content length 3 and title t.
    ASSERT_EQ(j.size(), 5);
    EXPECT_EQ(j[0][QStringLiteral("content")].toString(), QStringLiteral("a, b"));
    // The 14-digit send time reaches the journal unchanged.
    EXPECT_EQ(j[0][QStringLiteral("sendTime")].toString(), QStringLiteral("20140305080706"));
    EXPECT_EQ(j[3][QStringLiteral("contentLength")].toInt(), 3);
    EXPECT_EQ(j[3][QStringLiteral("title")].toString(), QStringLiteral("t"));

    // With empty queues, Get answers empty text but GetMMS answers OK.
    EXPECT_EQ(ws->Get(c, p), QString());
    EXPECT_EQ(ws->GetMMS(c, p), QStringLiteral("OK"));
    sandbox->queueSms({{QStringLiteral("corp"), c},
                       {QStringLiteral("phone"), QStringLiteral("13900000001")},
                       {QStringLiteral("content"), QStringLiteral("hi there, you")},
                       {QStringLiteral("ext"), QStringLiteral("3")},
                       {QStringLiteral("date"), QStringLiteral("2026-12-13 01:02:03")}});
    // Get joins phone, content, date and ext with #, so commas and spaces in the content pass
    // through.
    EXPECT_EQ(ws->Get(c, p), QStringLiteral("13900000001#hi there, you#2026-12-13 01:02:03#3"));
    sandbox->queueMms({{QStringLiteral("corp"), c},
                       {QStringLiteral("phone"), QStringLiteral("13900000002")},
                       {QStringLiteral("title"), QStringLiteral("t t")},
                       {QStringLiteral("content"), b64},
                       {QStringLiteral("date"), QStringLiteral("2026-12-13 01:02:03")}});
    // GetMMS joins phone, title, content length, date, an empty field and the Base64 content with
    // $$$$$.
    EXPECT_EQ(ws->GetMMS(c, p),
              QStringLiteral("13900000002$$$$$t t$$$$$3$$$$$2026-12-13 01:02:03$$$$$$$$$$") + b64);
}

TEST_F(GatewayClients, ZuvoWSAccountDialogs)
{
    auto ws = GetZuvoWSSoap(false, sandbox->url(QStringLiteral("/WSS/ZuvoWS.asmx")));
    const QString c = QStringLiteral("W2");
    // ZuvoWS takes plain text, not hex. Reg answers 0 on success, and the sandbox stores the
    // contact name as sent.
    EXPECT_EQ(ws->Reg(c, QStringLiteral("p1"), QStringLiteral("公司"), QStringLiteral("李四"),
                      QStringLiteral("010"), QStringLiteral("13800000000"), QStringLiteral("x@y.z"),
                      QStringLiteral("m")),
              0);
    EXPECT_EQ(sandbox->account(c)[QStringLiteral("linkMan")].toString(), QStringLiteral("李四"));
    // After UpdPwd, p1 no longer works, so changing from it again is refused.
    EXPECT_EQ(ws->UpdPwd(c, QStringLiteral("p1"), QStringLiteral("p2")), 0);
    EXPECT_NE(ws->UpdPwd(c, QStringLiteral("p1"), QStringLiteral("p3")), 0);
    // Card S-1 adds 20 through ChargeUp, returned as a number. Card M-1 adds 4 through
    // ChargeUpMMS, returned as OK:4. SelSum of 20 afterwards shows the account started at zero.
    sandbox->addCard(QStringLiteral("S-1"), QStringLiteral("x"), 0, 20);
    sandbox->addCard(QStringLiteral("M-1"), QStringLiteral("y"), 1, 4);
    EXPECT_EQ(ws->ChargeUp(c, QStringLiteral("p2"), QStringLiteral("S-1"), QStringLiteral("x")), 20);
    EXPECT_EQ(ws->ChargeUpMMS(c, QStringLiteral("p2"), QStringLiteral("M-1"), QStringLiteral("y")),
              QStringLiteral("OK:4"));
    EXPECT_EQ(ws->SelSum(c, QStringLiteral("p2")), 20);
    EXPECT_EQ(ws->UnReg(c, QStringLiteral("p2")), 0);
}

TEST_F(GatewayClients, DataModuleBindsByTheSettings)
{
    sandbox->addAccount(QStringLiteral("D1"), QStringLiteral("pw"));
    {
        // Constructing TDM makes it the global DM; destroying it at the closing brace sets DM back
        // to null.
        TDM engine;
        EXPECT_EQ(DM, &engine);
        // In the default role no WS client is bound. The channel targets URl2 because method is
        // soap, and the user agent names the app.
        EXPECT_FALSE(engine.WS);
        EXPECT_EQ(engine.HTTPChannel1.TargetUrl, Global->URl2); // method is not "socket"
        EXPECT_EQ(engine.HTTPChannel1.UserAgent, QByteArray("QVClient APP3"));
        EXPECT_TRUE(engine.BindSService1()
                        ->Balance(H(QStringLiteral("D1")), SoapPassword(QStringLiteral("pw")), Global->RecNo)
                        .startsWith(QStringLiteral("SMS")));
        // D1 was added without counts, and SelSum reports 1000.
        EXPECT_EQ(engine.BindZuvoWSSoap()->SelSum(QStringLiteral("D1"), QStringLiteral("pw")), 1000);
    }
    EXPECT_EQ(DM, nullptr);

    // In the Panel role the data module binds WS itself and identifies as the engine.
    loadGlobal(TGlobal::Role::Panel);
    TDM panel;
    ASSERT_TRUE(panel.WS);
    EXPECT_EQ(panel.WS->HelloWorld(), QStringLiteral("Hello World"));
    EXPECT_EQ(panel.HTTPChannel1.UserAgent, QByteArray("QVClient ENGINE3"));
}

TEST_F(GatewayClients, DataModuleBinaryWrappersKeepTheirErrorConventions)
{
    // The sandbox has no binary endpoint yet at this path: the call fails like an unreachable gateway.
    writeSettings({QStringLiteral("[Setting]"), QStringLiteral("method=socket"),
                   QStringLiteral("URL1=") + sandbox->url(QStringLiteral("/no-such-channel"))});
    // method=socket makes the channel target URL1, which points at a path the sandbox does not
    // serve.
    loadGlobal();
    TDM dm;
    // Connected is false after construction and true after the first call, even though that call
    // fails.
    EXPECT_FALSE(dm.HTTPChannel1.Connected);
    EXPECT_EQ(dm.HTTPChannel1.TargetUrl, Global->URL1);
    // ExecProc reports failure as text starting Err: rather than throwing. GetProc and GetSql
    // leave the dataset inactive.
    const QString ret = dm.ExecProc(TGatewayProcs::UnReg(QStringLiteral("C"), QStringLiteral("P")));
    EXPECT_TRUE(ret.startsWith(QLatin1String("Err:"))) << ret.toStdString();
    EXPECT_TRUE(dm.HTTPChannel1.Connected);
    TClientDataSet rows;
    dm.GetProc(TGatewayProcs::LoginEngine(QStringLiteral("C"), QStringLiteral("P")), rows);
    EXPECT_FALSE(rows.active());
    dm.GetSql(TGatewayProcs::AccountQuery(QStringLiteral("C"), QStringLiteral("P")), rows);
    EXPECT_FALSE(rows.active());

    // An unrecognized BinFraming value comes back through the same Err: text, with the cause
    // named.
    Global->BinFraming = QStringLiteral("no-such-framing");
    EXPECT_TRUE(dm.ExecProc(TGatewayProcs::UnReg(QStringLiteral("C"), QStringLiteral("P")))
                    .startsWith(QLatin1String("Err:unknown BinFraming")));
}

TEST_F(GatewayClients, EmptyWebServiceAddressMeansTheLocalHost)
{
    // Short connect and overall timeouts keep the call from waiting long when nothing answers on
    // port 80.
    THttpOptions quick;
    quick.connectTimeout = 1;
    quick.timeout = 2;
    EXPECT_EQ(TZuvoWSSoap::DefaultDescriptionAddress,
              QStringLiteral("http://localhost/WSS/ZuvoWS.asmx?WSDL"));
    // Whatever answers on this machine's port 80 (nothing, or a web server without the service), the
    // failure names the address the empty setting stands for.
    try {
        // An empty address means the default description address on localhost. Whether the
        // connection is refused or the service is missing, the call throws TGatewayError.
        GetZuvoWSSoap(true, QString(), std::make_shared<THttpClient>(quick));
        ADD_FAILURE() << "a web service description was found at localhost port 80";
    } catch (const TGatewayError& e) {
        EXPECT_TRUE(e.message().contains(QLatin1String("http://localhost/WSS/ZuvoWS.asmx")))
            << e.message().toStdString();
    }
}
