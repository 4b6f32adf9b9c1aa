// Message contents through the client of each transport, as the engine submits them, to the sandbox over
// loopback, compared with what the sandbox journalled: long contents, and characters that a decoder may
// take for something other than text.
#include "SService1Args.h"
#include "SandboxProcess.h"
#include "TDM.h"
#include "TGatewayProcs.h"
#include "TSService1.h"
#include "TZuvoWSSoap.h"
#include "TempFolder.h"
#include "TextUtils.h"

#include <QJsonArray>
#include <QJsonObject>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

const QString Corp = QStringLiteral("M1");
const QString Pwd = QStringLiteral("pw");
const QString Phone = QStringLiteral("13800000001");

// Where two texts first differ, for a readable failure with contents of any length.
::testing::AssertionResult SameText(const QString& sent, const QString& received)
{
    if (sent == received)
        return ::testing::AssertionSuccess();
    qsizetype at = 0;
    while (at < sent.size() && at < received.size() && sent[at] == received[at])
        ++at;
    return ::testing::AssertionFailure()
           << "sent " << sent.size() << " units, received " << received.size() << ", first difference at "
           << at << ": sent U+"
           << QString::number(at < sent.size() ? sent[at].unicode() : 0, 16).toStdString() << ", received U+"
           << QString::number(at < received.size() ? received[at].unicode() : 0, 16).toStdString();
}

// A long SMS as people write them: Chinese with punctuation and digits, three bytes a character in UTF-8.
QString LongContent(qsizetype units)
{
    const QString pattern =
        QStringLiteral("尊敬的客户，您本月的账单已生成，应还金额为1234.56元，请于月底前还款。");
    QString text;
    text.reserve(units);
    while (text.size() < units)
        text += pattern;
    text.truncate(units);
    return text;
}

class MessageContent : public TempFolderTest
{
protected:
    static void SetUpTestSuite()
    {
        sandbox = std::make_unique<TSandboxProcess>();
        sandbox->addAccount(Corp, Pwd, 1000000, 100);
    }
    static void TearDownTestSuite() { sandbox.reset(); }

    void SetUp() override
    {
        TempFolderTest::SetUp();
        writeSettings({QStringLiteral("[Setting]"), QStringLiteral("method=socket"),
                       QStringLiteral("PROXY=0"), QStringLiteral("RecNo=7"),
                       QStringLiteral("URL0=") + sandbox->zuvoWSDescription(),
                       QStringLiteral("URl2=") + sandbox->sservice1Endpoint(),
                       QStringLiteral("URL1=") + sandbox->url(QStringLiteral("/bin"))});
        dm = std::make_unique<TDM>(loadGlobal());
    }
    void TearDown() override
    {
        dm.reset();
        TempFolderTest::TearDown();
    }

    // One SMS submission over a transport, made with the calls and encodings the engine uses; the answer.
    struct Transport
    {
        const char* name; // as the sandbox journals it
        std::function<QString(TDM&, const QString& content)> send;
    };
    static const std::vector<Transport>& transports()
    {
        static const std::vector<Transport> all = {
            {"ws",
             [](TDM& dm, const QString& content) {
                 return dm.BindZuvoWSSoap()->BatchSend2(Corp, Pwd, Phone, content, QString(), QString());
             }},
            {"soap",
             [](TDM& dm, const QString& content) {
                 return dm.BindSService1()->SendSms(SoapHexText(Corp), SoapPassword(Pwd), SoapHexText(Phone),
                                                    SoapHexText(content), QString(), QString(), SoapSendType,
                                                    7);
             }},
            {"bin",
             [](TDM& dm, const QString& content) {
                 return dm.ExecProc(TGatewayProcs::SmsSend(Corp, Pwd, content, {}, QString(), {Phone}));
             }},
        };
        return all;
    }

    struct Content
    {
        std::string label;
        QString text;
    };

    // Sends every content over every transport, each accepted with a batch number, and checks that the
    // journal holds each exactly as sent.
    void sendAndCompare(const std::vector<Content>& contents)
    {
        const qsizetype before = sandbox->journal(Corp).size();
        std::vector<std::pair<const char*, const Content*>> sent;
        for (const Transport& t : transports()) {
            for (const Content& content : contents) {
                SCOPED_TRACE(testing::Message() << t.name << ": " << content.label);
                QString answer;
                try {
                    answer = t.send(*dm, content.text);
                } catch (const std::exception& e) {
                    answer = QString::fromUtf8(e.what());
                }
                EXPECT_TRUE(IsValidValue(answer, VkInteger) && answer.toLongLong() > 0)
                    << answer.left(300).toStdString();
                sent.emplace_back(t.name, &content);
            }
        }
        const QJsonArray journal = sandbox->journal(Corp);
        ASSERT_EQ(journal.size(), before + static_cast<qsizetype>(sent.size()));
        for (size_t i = 0; i < sent.size(); ++i) {
            const QJsonObject entry = journal[before + static_cast<qsizetype>(i)].toObject();
            SCOPED_TRACE(testing::Message() << sent[i].first << ": " << sent[i].second->label);
            EXPECT_EQ(entry[QStringLiteral("transport")].toString(), QLatin1String(sent[i].first));
            EXPECT_TRUE(SameText(sent[i].second->text, entry[QStringLiteral("content")].toString()));
        }
    }

    static std::unique_ptr<TSandboxProcess> sandbox;
    std::unique_ptr<TDM> dm;
};

std::unique_ptr<TSandboxProcess> MessageContent::sandbox;

// The sandbox takes any content a client can send: the longest a message table's text column holds and
// beyond, and goes on taking ordinary messages afterwards.
TEST_F(MessageContent, LongContentsAreTakenOverEveryTransportAndTheCallsAfterThem)
{
    const qsizetype lengths[] = {
        10000,
        43691,  // past 128 KiB in UTF-8
        65535,  // a MEMO column, or far past a MySQL TEXT column
        200000, // past 512 KiB in UTF-8
    };
    const qint64 balance = sandbox->account(Corp)[QStringLiteral("sms")].toInteger();
    std::vector<Content> contents;
    for (const qsizetype length : lengths)
        contents.push_back({std::to_string(length) + " characters", LongContent(length)});
    contents.push_back({"an ordinary one", QStringLiteral("验证码 1234，五分钟内有效。")});
    contents.push_back({"a short one", QStringLiteral("ok")});
    sendAndCompare(contents);
    EXPECT_EQ(sandbox->account(Corp)[QStringLiteral("sms")].toInteger(),
              balance - 3 * static_cast<qint64>(contents.size()));
}

// Every character of a content arrives as written, wherever it stands: marks a decoder may take for a
// byte-order mark or drop as invisible, characters outside the basic plane, direction marks.
TEST_F(MessageContent, EveryCharacterArrivesAsWrittenOverEveryTransport)
{
    const struct
    {
        const char* name;
        QString mark;
    } marks[] = {
        {"zero-width no-break space", QStringLiteral("\uFEFF")},
        {"two of them", QStringLiteral("\uFEFF\uFEFF")},
        {"zero-width space", QStringLiteral("\u200B")},
        {"emoji (a surrogate pair)", QStringLiteral("😀")},
        {"right-to-left mark", QStringLiteral("\u200F")},
        {"right-to-left override", QStringLiteral("\u202E")},
    };
    const QString text = QStringLiteral("您好 abc");
    std::vector<Content> contents;
    for (const auto& m : marks) {
        contents.push_back({std::string(m.name) + " at the start", m.mark + text});
        contents.push_back({std::string(m.name) + " in the middle", text.left(3) + m.mark + text.mid(3)});
        contents.push_back({std::string(m.name) + " at the end", text + m.mark});
    }
    contents.push_back({"every mark and nothing else", QStringLiteral("\uFEFF\u200F😀\u202E\u200B")});
    sendAndCompare(contents);
}

} // namespace
