// Test sends over each transport against the sandbox gateway as a real process: the checks and their
// order, accepted and refused answers, immediate and scheduled sending, the MMS content size.
#include "TestSend.h"

#include "PanelFixture.h"
#include "SandboxProcess.h"
#include "TDM.h"

#include <QJsonArray>
#include <QJsonObject>

#include <memory>

namespace {

// The account both the sandbox and the saved settings know. The sandbox is recreated in every
// SetUp, so journal() for this ID holds only the sends of the running test.
const QString corp = QStringLiteral("corp31");

// Each test runs once per transport name given to INSTANTIATE_TEST_SUITE_P at the end. GetParam()
// becomes the settings' method line, and webService() picks the answers and schedule format
// expected of it. SetUp builds a fresh sandbox process, settings, TDM and sender for every run.
class TestSendTest : public PanelTest, public ::testing::WithParamInterface<const char*>
{
protected:
    void SetUp() override
    {
        PanelTest::SetUp();
        // The sandbox must exist before the settings are written, since its endpoints go into
        // them.
        sandbox = std::make_unique<TSandboxProcess>();
        sandbox->addAccount(corp, QStringLiteral("pw31"));
        // All three URL lines point into the same sandbox process, so whichever transport the
        // method names reaches the one journal read below.
        writeSettings({QStringLiteral("[Setting]"), QStringLiteral("method=") + QLatin1String(GetParam()),
                       QStringLiteral("URL0=") + sandbox->zuvoWSDescription(),
                       QStringLiteral("URl2=") + sandbox->sservice1Endpoint(),
                       QStringLiteral("URL1=") + sandbox->url(QStringLiteral("/bin"))});
        // loadGlobal reads the file just written. The saved account matches the one added to the
        // sandbox, so sends are accepted until a fault is set.
        TGlobal& settings = loadGlobal(TGlobal::Role::Panel);
        EXPECT_TRUE(settings.SaveAccount(corp, QStringLiteral("pw31")));
        // The sender is built from the settings, the TDM and the fixture's prompt, so those must
        // already exist.
        dm = std::make_unique<TDM>(settings);
        sender = std::make_unique<TTestSender>(settings, *dm, prompt);
    }
    void TearDown() override
    {
        // Released in reverse order of construction: the sender was built from dm, so it goes
        // first. The sandbox process is stopped before the base fixture's teardown.
        sender.reset();
        dm.reset();
        sandbox.reset();
        PanelTest::TearDown();
    }
    bool webService() const { return QLatin1String(GetParam()) == QLatin1String("webservice"); }
    // The prompt text of an accepted send. The web service has its own wording, and soap and
    // socket share the other.
    QString accepted() const
    {
        return webService() ? QStringLiteral("发送成功") : QStringLiteral("测试成功");
    }
    // The sends the sandbox received for corp, in order of arrival, so index 0 is the first send
    // of the test.
    QJsonArray journal() { return sandbox->journal(corp); }

    std::unique_ptr<TSandboxProcess> sandbox;
    std::unique_ptr<TDM> dm;
    std::unique_ptr<TTestSender> sender;
};

TEST_P(TestSendTest, SmsChecksAndAnswers)
{
    struct Case
    {
        const char* name;
        TTestSms sms;
        const char* message;
    };
    // Each case must be refused before anything reaches the gateway: exactly one prompt with its
    // message. The journal check after the loop proves that none was sent.
    const Case checks[] = {
        // An unreadable schedule is reported before the number is looked at.
        {"unreadable schedule",
         {QStringLiteral("12"), {}, QStringLiteral("x"), QStringLiteral("31.02.2014 25:00")},
         "请输入定时日期时间"},
        {"two numbers",
         {QStringLiteral("13800000001,13800000002"), {}, QStringLiteral("x"), std::nullopt},
         "请输入发送号码"},
        {"no text", {QStringLiteral("13800000001"), {}, QStringLiteral("  "), std::nullopt}, "请输入内容"},
    };
    for (const Case& c : checks) {
        SCOPED_TRACE(c.name);
        prompt.infos.clear();
        // A copy, because SendSms works on its argument: the check of now.phone below shows it
        // writes the trimmed number back.
        TTestSms sms = c.sms;
        EXPECT_FALSE(RunAction([&] { sender->SendSms(sms); }));
        EXPECT_EQ(prompt.infos, QStringList{QString::fromUtf8(c.message)});
    }
    EXPECT_TRUE(journal().isEmpty());

    prompt.infos.clear();
    // Spaces around the number and the text are trimmed ("13800000001", "测试 短信"), while the inner
    // space stays. The extension "07" travels with its leading zero.
    TTestSms now{QStringLiteral(" 13800000001 "), QStringLiteral("07"), QStringLiteral(" 测试 短信 "),
                 std::nullopt};
    sender->SendSms(now);
    // A scheduled send. The web service receives the time as bare digits (20140305080706), and
    // soap and socket receive it as written.
    TTestSms later{
        QStringLiteral("13800000002"), {}, QStringLiteral("later"), QStringLiteral("2014-03-05 08:07:06")};
    sender->SendSms(later);
    EXPECT_EQ(prompt.infos, (QStringList{accepted(), accepted()}));
    EXPECT_EQ(now.phone, QStringLiteral("13800000001"));
    const QJsonArray sent = journal();
    ASSERT_EQ(sent.size(), 2);
    EXPECT_EQ(sent[0][QStringLiteral("content")].toString(), QStringLiteral("测试 短信"));
    EXPECT_EQ(sent[0][QStringLiteral("extCode")].toString(), QStringLiteral("07"));
    // An immediate send carries an empty sendTime.
    EXPECT_EQ(sent[0][QStringLiteral("sendTime")].toString(), QString());
    EXPECT_EQ(sent[1][QStringLiteral("sendTime")].toString(),
              webService() ? QStringLiteral("20140305080706") : QStringLiteral("2014-03-05 08:07:06"));

    // The gateway's answers: a refusal as its text (the web service's as its number); a negative
    // integer of the other two counts as accepted.
    prompt.infos.clear();
    sandbox->setFault(QStringLiteral("refusal"), {{QStringLiteral("text"), QStringLiteral("Fail:余额不足")},
                                                  {QStringLiteral("count"), QStringLiteral("1")}});
    sender->SendSms(now);
    // Only soap and socket get the "-5" answer. For them a negative integer counts as accepted, so
    // the second prompt is the plain accepted text.
    if (!webService()) {
        sandbox->setFault(QStringLiteral("refusal"), {{QStringLiteral("text"), QStringLiteral("-5")},
                                                      {QStringLiteral("count"), QStringLiteral("1")}});
        sender->SendSms(now);
    }
    // For the web service only one send happened in this phase, so only infos[0] is checked, and
    // only that it differs from the accepted text.
    ASSERT_FALSE(prompt.infos.isEmpty());
    EXPECT_NE(prompt.infos[0], accepted());
    if (!webService()) {
        EXPECT_EQ(prompt.infos[0], QStringLiteral("Fail:余额不足"));
        EXPECT_EQ(prompt.infos[1], QStringLiteral("测试成功"));
    }

    // An unreachable gateway: one message with its reason.
    prompt.infos.clear();
    // With the sandbox process stopped the gateway is unreachable. The send still prompts exactly
    // once, with a non-empty reason.
    sandbox->stop();
    sender->SendSms(now);
    ASSERT_EQ(prompt.infos.size(), 1);
    EXPECT_FALSE(prompt.infos.first().isEmpty());
    EXPECT_NE(prompt.infos.first(), accepted());
}

TEST_P(TestSendTest, MmsChecksSizeAndAnswers)
{
    // The two sizes straddle a kilobyte step. 2500 bytes is shown as "2K" and 1023 bytes as "0K",
    // the byte count divided by 1024 and rounded down (2500/1024 = 2.44).
    writeFile(QStringLiteral("big.tms"), QByteArray(2500, '\x01'));
    writeFile(QStringLiteral("small.tms"), QByteArray(1023, '\x02'));
    // The content file for every check that has to get past the file test.
    const QString big = appPath() + QStringLiteral("big.tms");
    struct Case
    {
        const char* name;
        TTestMms mms;
        const char* message;
    };
    // The checks run in this order: schedule, number (a 10-digit number is refused), title, then
    // whether the file exists. The schedule case fails first although its number and file are
    // wrong too.
    const Case checks[] = {
        {"unreadable schedule",
         {QStringLiteral("1"), {}, {}, {}, QStringLiteral("soon")},
         "请输入定时日期时间"},
        {"bad number",
         {QStringLiteral("1380000000"), {}, QStringLiteral("t"), big, std::nullopt},
         "请输入发送号码"},
        {"no title",
         {QStringLiteral("13800000001"), {}, QStringLiteral(" "), big, std::nullopt},
         "请输入标题"},
        {"no file",
         {QStringLiteral("13800000001"),
          {},
          QStringLiteral("t"),
          big + QStringLiteral(".gone"),
          std::nullopt},
         "内容文件不存在"},
    };
    for (const Case& c : checks) {
        SCOPED_TRACE(c.name);
        prompt.infos.clear();
        TTestMms mms = c.mms;
        // A sentinel: a refused send must leave the size output untouched, so it is written only
        // after every check passes.
        QString size = QStringLiteral("unchanged");
        EXPECT_FALSE(RunAction([&] { sender->SendMms(mms, &size); }));
        EXPECT_EQ(prompt.infos, QStringList{QString::fromUtf8(c.message)});
        EXPECT_EQ(size, QStringLiteral("unchanged"));
    }

    prompt.infos.clear();
    QString size;
    TTestMms mms{QStringLiteral("13800000001"), QStringLiteral("9"), QStringLiteral("目录"), big,
                 QStringLiteral("2014-03-05 08:07:06")};
    sender->SendMms(mms, &size);
    EXPECT_EQ(size, QStringLiteral("内容长度:2K"));
    mms.file = appPath() + QStringLiteral("small.tms");
    // Without a schedule the second send goes out immediately. Only sent[0] has its sendTime
    // checked below.
    mms.scheduled.reset();
    sender->SendMms(mms, &size);
    EXPECT_EQ(size, QStringLiteral("内容长度:0K"));
    ASSERT_EQ(prompt.infos.size(), 2);
    if (webService()) {
        // The web service's MMS answer is shown as it comes (here the batch number).
        bool number = false;
        prompt.infos[0].toLongLong(&number);
        EXPECT_TRUE(number) << prompt.infos[0].toStdString();
    } else {
        EXPECT_EQ(prompt.infos, (QStringList{QStringLiteral("测试成功"), QStringLiteral("测试成功")}));
    }
    const QJsonArray sent = journal();
    ASSERT_EQ(sent.size(), 2);
    EXPECT_EQ(sent[0][QStringLiteral("title")].toString(), QStringLiteral("目录"));
    // The journal records the exact byte count, unlike the rounded K figure in the size text.
    EXPECT_EQ(sent[0][QStringLiteral("contentLength")].toInt(), 2500);
    EXPECT_EQ(sent[1][QStringLiteral("contentLength")].toInt(), 1023);
    EXPECT_EQ(sent[0][QStringLiteral("sendTime")].toString(),
              webService() ? QStringLiteral("20140305080706") : QStringLiteral("2014-03-05 08:07:06"));
}

// The name generator appends the transport to each test's name, e.g.
// TestSendTest.SmsChecksAndAnswers/soap.
INSTANTIATE_TEST_SUITE_P(Transports, TestSendTest, ::testing::Values("webservice", "soap", "socket"),
                         [](const auto& info) { return std::string(info.param); });

} // namespace
