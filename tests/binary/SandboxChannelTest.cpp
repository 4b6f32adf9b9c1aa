// Every stored procedure and the account query of the engine and the panel, through the data module's
// wrappers over real HTTP against the sandbox's binary endpoint.
#include "SandboxProcess.h"
#include "TClientDataSet.h"
#include "TDM.h"
#include "TGatewayProcs.h"
#include "TempFolder.h"
#include "TextUtils.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <gtest/gtest.h>

#include <memory>

namespace {

// Every test in the suite shares this account on the one sandbox process. Its journal therefore
// also holds entries from earlier tests.
const QString Corp = QStringLiteral("B1");
// A quote inside tests how the account query carries the password.
const QString Pwd = QStringLiteral("p'w1");

class SandboxChannel : public TempFolderTest
{
protected:
    // One sandbox process serves the whole suite. It starts before the first test and stops after
    // the last, while SetUp resets its fault so that no test's fault reaches the next.
    static void SetUpTestSuite() { sandbox = std::make_unique<TSandboxProcess>(); }
    static void TearDownTestSuite() { sandbox.reset(); }

    void SetUp() override
    {
        TempFolderTest::SetUp();
        sandbox->setFault(QStringLiteral("none"));
        // The two numbers are the SMS and MMS balances. SubmissionsAreJournalledOncePerPhone sees
        // 1000 drop to 997 after three phones, and 100 drop to 98 after two MMS.
        sandbox->addAccount(Corp, Pwd, 1000, 100);
    }
    void TearDown() override
    {
        // The data module is destroyed before the base class tears down the temp folder it was
        // loaded from.
        dm.reset();
        TempFolderTest::TearDown();
    }

    // The data module of a process with the socket transport against the sandbox.
    TDM& module(TGlobal::Role role = TGlobal::Role::Engine, const QStringList& extra = {})
    {
        // `extra` comes first: the first of two equal keys is the one read.
        writeSettings(QStringList{QStringLiteral("[Setting]")} + extra +
                      QStringList{QStringLiteral("method=socket"),
                                  QStringLiteral("URL1=") + sandbox->url(QStringLiteral("/bin")),
                                  QStringLiteral("RecNo=7"), QStringLiteral("HttpConnectTimeout=2"),
                                  QStringLiteral("HttpTimeout=2")});
        // Each call replaces the previous module with one built from fresh settings. A test may
        // therefore call module() again with other extra lines, as
        // AnotherFramingOrKeyGetsNoReadableAnswer does.
        dm = std::make_unique<TDM>(loadGlobal(role));
        return *dm;
    }
    // An empty `at` sends with no scheduled time, and the journal then shows an empty sendTime.
    // The extension code is always "05".
    QString sms(const QString& pwd, const QStringList& phones, const QVariant& at = {})
    {
        return dm->ExecProc(
            TGatewayProcs::SmsSend(Corp, pwd, QStringLiteral("hello"), at, QStringLiteral("05"), phones));
    }
    // Only the entries of Corp are returned, not those of other accounts.
    QJsonArray journal() { return sandbox->journal(Corp); }

    static std::unique_ptr<TSandboxProcess> sandbox;
    std::unique_ptr<TDM> dm;
};

std::unique_ptr<TSandboxProcess> SandboxChannel::sandbox;

// Reads the named field of the current record as text.
QString text(const TClientDataSet& ds, const char* name)
{
    return ds.fieldByName(QLatin1String(name)).toString();
}

TEST_F(SandboxChannel, SubmissionsAreJournalledOncePerPhone)
{
    module();
    // The count is taken before sending, because the shared sandbox keeps entries from earlier
    // tests.
    const qsizetype before = journal().size();
    // This is one submission for two phones. Its answer is the batch number, which is compared
    // with the journal's batch field below.
    const QString ret = sms(Pwd, {QStringLiteral("13800000001"), QStringLiteral("13800000002")});
    EXPECT_TRUE(TGatewayProcs::IsAccepted(ret)) << ret.toStdString();
    const QDateTime at(QDate(2026, 3, 5), QTime(8, 7, 6));
    EXPECT_TRUE(TGatewayProcs::IsAccepted(sms(Pwd, {QStringLiteral("13800000003")}, at)));

    // The content starts with a NUL byte, so the length 10 is given explicitly. Without it,
    // construction from a C string would stop at that first byte.
    const QByteArray content("\x00\x01mms body", 10);
    // The MMS content is sent once with each length encoding, and both must be accepted alike.
    for (const auto length : {TGatewayProcs::LengthType::Int32, TGatewayProcs::LengthType::Int64}) {
        const QString mms = dm->ExecProc(TGatewayProcs::MmsSend(Corp, Pwd, QStringLiteral("title"), content,
                                                                {}, QStringLiteral("06"),
                                                                {QStringLiteral("13800000004")}, length));
        EXPECT_TRUE(TGatewayProcs::IsAccepted(mms)) << mms.toStdString();
    }

    const QJsonArray entries = journal();
    // Five entries: two phones from the first SMS, one from the scheduled SMS, and one from each
    // MMS submission.
    ASSERT_EQ(entries.size(), before + 5);
    const QJsonObject first = entries[before].toObject();
    EXPECT_EQ(first[QStringLiteral("transport")].toString(), QStringLiteral("bin"));
    EXPECT_EQ(first[QStringLiteral("operation")].toString(), QStringLiteral("PP_SMSSend"));
    EXPECT_EQ(first[QStringLiteral("content")].toString(), QStringLiteral("hello"));
    EXPECT_EQ(first[QStringLiteral("extCode")].toString(), QStringLiteral("05"));
    EXPECT_EQ(first[QStringLiteral("sendTime")].toString(), QString());
    // The value 7 comes from the RecNo=7 line that module() writes into the settings.
    EXPECT_EQ(first[QStringLiteral("recNo")].toInt(), 7);
    // An accepted submission answers with its batch number.
    EXPECT_EQ(QString::number(first[QStringLiteral("batch")].toInteger()), ret);
    EXPECT_EQ(entries[before + 2][QStringLiteral("sendTime")].toString(),
              QStringLiteral("2026-03-05 08:07:06"));
    const QJsonObject mms = entries[before + 3].toObject();
    EXPECT_EQ(mms[QStringLiteral("operation")].toString(), QStringLiteral("PP_MMSSend"));
    // For MMS, the journal records a SHA-1 hex digest of the content rather than the bytes
    // themselves.
    EXPECT_EQ(mms[QStringLiteral("content")].toString(), Sha1Hex(content, content.size()));
    EXPECT_EQ(mms[QStringLiteral("contentLength")].toInt(), 10);
    EXPECT_EQ(mms[QStringLiteral("title")].toString(), QStringLiteral("title"));
    EXPECT_EQ(sandbox->account(Corp)[QStringLiteral("sms")].toInt(), 997);
    EXPECT_EQ(sandbox->account(Corp)[QStringLiteral("mms")].toInt(), 98);
}

TEST_F(SandboxChannel, RefusedSubmissionsAnswerTheGatewaysText)
{
    module();
    // This account's SMS balance is 1, so the two-phone case below exceeds it.
    sandbox->addAccount(QStringLiteral("poor"), Pwd, 1, 0);
    const struct
    {
        QString corp;
        QString pwd;
        QStringList phones;
        const char* answer;
    } cases[] = {
        {Corp, QStringLiteral("wrong"), {QStringLiteral("13800000001")}, "Fail:账号或密码错误"},
        {QStringLiteral("nobody"), Pwd, {QStringLiteral("13800000001")}, "Fail:账号或密码错误"},
        {Corp, Pwd, {QStringLiteral("13800000001"), QStringLiteral("12345")}, "Fail:号码错误"},
        {QStringLiteral("poor"),
         Pwd,
         {QStringLiteral("13800000001"), QStringLiteral("13800000002")},
         "Fail:余额不足"},
    };
    // The count covers every account. No refused submission in the cases below may add a journal
    // entry.
    const qsizetype before = sandbox->journal().size();
    for (const auto& c : cases) {
        const QString ret =
            dm->ExecProc(TGatewayProcs::SmsSend(c.corp, c.pwd, QStringLiteral("x"), {}, {}, c.phones));
        EXPECT_EQ(ret, QString::fromUtf8(c.answer)) << c.corp.toStdString();
        EXPECT_FALSE(TGatewayProcs::IsAccepted(ret));
    }
    // A damaged MMS: the digest does not match the content.
    TProcCall damaged = TGatewayProcs::MmsSend(Corp, Pwd, QStringLiteral("t"), QByteArray("abc"), {}, {},
                                               {QStringLiteral("13800000001")});
    // Element 6 of the parameter array is the content, as replaced here. The digest built from
    // "abc" then no longer matches the bytes "abd".
    QList<TRoVariant> items = damaged.param.items();
    items[6] = TRoVariant::makeBytes(QByteArray("abd"));
    damaged.param = TRoVariant::makeArray(items);
    EXPECT_EQ(dm->ExecProc(damaged), QStringLiteral("Fail:内容错误"));
    // Each refusal, including the damaged MMS, leaves the journal unchanged.
    EXPECT_EQ(sandbox->journal().size(), before);
    // An unknown procedure fails on the gateway: its error text comes back.
    EXPECT_TRUE(dm->ExecProc({QStringLiteral("PP_Nothing"), TRoVariant::makeArray({}), 0})
                    .startsWith(QLatin1String("Could not find stored procedure")));
}

TEST_F(SandboxChannel, LoginTellsUnknownUnregisteredAndRegisteredApart)
{
    module();
    // This adds an account through the admin endpoint with its registered flag set to 0.
    sandbox->admin(QStringLiteral("/admin/account"), {{QStringLiteral("corp"), QStringLiteral("unreg")},
                                                      {QStringLiteral("pwd"), Pwd},
                                                      {QStringLiteral("registered"), QStringLiteral("0")}});
    // A wrong password or an unknown account yields an open dataset with no rows, not a failed
    // call. Flag tells a registered account (1) from an unregistered one (0).
    const struct
    {
        QString corp;
        QString pwd;
        int rows;
        int flag;
    } cases[] = {
        {Corp, Pwd, 1, 1},
        {QStringLiteral("unreg"), Pwd, 1, 0},
        {Corp, QStringLiteral("wrong"), 0, 0},
        {QStringLiteral("nobody"), Pwd, 0, 0},
    };
    for (const auto& c : cases) {
        TClientDataSet ds;
        dm->GetProc(TGatewayProcs::LoginEngine(c.corp, c.pwd), ds);
        // The dataset must be active even when it has no rows.
        ASSERT_TRUE(ds.active()) << c.corp.toStdString();
        ASSERT_EQ(ds.recordCount(), c.rows) << c.corp.toStdString();
        if (c.rows > 0) {
            EXPECT_EQ(ds.fieldByName(QStringLiteral("Flag")).toInt(), c.flag) << c.corp.toStdString();
        }
    }
}

TEST_F(SandboxChannel, IncomingMessagesStayUntilAcknowledged)
{
    module();
    const QString corp = QStringLiteral("rx");
    // This account is separate, so its queued messages stay apart from Corp's.
    sandbox->addAccount(corp, Pwd);
    for (const char* phone : {"13900000001", "13900000002"})
        sandbox->queueSms({{QStringLiteral("corp"), corp},
                           {QStringLiteral("phone"), QLatin1String(phone)},
                           {QStringLiteral("content"), QStringLiteral("你好, world")},
                           {QStringLiteral("ext"), QStringLiteral("07")},
                           {QStringLiteral("sp"), QStringLiteral("1065")},
                           {QStringLiteral("date"), QStringLiteral("2026-03-05 08:07:06")}});
    // The content goes in as text. It is checked below as five raw bytes, with iLen equal to 5.
    sandbox->queueMms({{QStringLiteral("corp"), corp},
                       {QStringLiteral("phone"), QStringLiteral("13900000003")},
                       {QStringLiteral("title"), QStringLiteral("Hi")},
                       {QStringLiteral("content"), QStringLiteral("AQIDBAU=")},
                       {QStringLiteral("senddate"), QStringLiteral("2026-03-04 01:02:03")}});

    TClientDataSet rows;
    dm->GetProc(TGatewayProcs::GetSms(corp, Pwd), rows);
    ASSERT_TRUE(rows.active());
    // Only the two SMS come back here; the MMS arrives only through GetMms.
    ASSERT_EQ(rows.recordCount(), 2);
    EXPECT_EQ(text(rows, "Phone"), QStringLiteral("13900000001"));
    EXPECT_EQ(text(rows, "sContent"), QStringLiteral("你好, world"));
    EXPECT_EQ(text(rows, "ExtCode"), QStringLiteral("07"));
    EXPECT_EQ(text(rows, "SP"), QStringLiteral("1065"));
    EXPECT_EQ(text(rows, "CorpId"), corp);
    EXPECT_EQ(rows.fieldByName(QStringLiteral("iDate")).toDateTime(),
              QDateTime(QDate(2026, 3, 5), QTime(8, 7, 6)));
    // An incoming SMS carries no sendDate, so that field reads as an invalid QVariant.
    EXPECT_FALSE(rows.fieldByName(QStringLiteral("sendDate")).isValid());
    const QVariant firstId = rows.fieldByName(QStringLiteral("ID"));

    // Fetched and not acknowledged: delivered again.
    TClientDataSet again;
    dm->GetProc(TGatewayProcs::GetSms(corp, Pwd), again);
    ASSERT_EQ(again.recordCount(), 2);
    // The same first ID comes back on the second fetch, so fetching alone does not consume a
    // message.
    EXPECT_EQ(again.fieldByName(QStringLiteral("ID")), firstId);

    EXPECT_EQ(dm->ExecProc(TGatewayProcs::GetSmsUd(corp, firstId)), QStringLiteral("OK"));
    // Another account cannot acknowledge it, and an ID is acknowledged once.
    EXPECT_NE(dm->ExecProc(TGatewayProcs::GetSmsUd(Corp, again.value(1, QStringLiteral("ID")))),
              QStringLiteral("OK"));
    EXPECT_NE(dm->ExecProc(TGatewayProcs::GetSmsUd(corp, firstId)), QStringLiteral("OK"));
    // Only the first message was acknowledged, so only the second phone's message remains.
    dm->GetProc(TGatewayProcs::GetSms(corp, Pwd), again);
    ASSERT_EQ(again.recordCount(), 1);
    EXPECT_EQ(text(again, "Phone"), QStringLiteral("13900000002"));

    TClientDataSet mms;
    dm->GetProc(TGatewayProcs::GetMms(corp, Pwd), mms);
    ASSERT_TRUE(mms.active());
    ASSERT_EQ(mms.recordCount(), 1);
    EXPECT_EQ(text(mms, "sTitle"), QStringLiteral("Hi"));
    EXPECT_EQ(mms.fieldByName(QStringLiteral("bContent")).toByteArray(), QByteArray("\x01\x02\x03\x04\x05"));
    EXPECT_EQ(mms.fieldByName(QStringLiteral("iLen")).toInt(), 5);
    EXPECT_EQ(mms.fieldByName(QStringLiteral("SendDate")).toDateTime(),
              QDateTime(QDate(2026, 3, 4), QTime(1, 2, 3)));
    // These columns must be present even though their values are not checked.
    for (const char* column : {"iDate", "CorpId", "Cell", "SP", "ExtCode"})
        EXPECT_TRUE(mms.hasField(QLatin1String(column))) << column;
    EXPECT_EQ(dm->ExecProc(TGatewayProcs::GetMmsUd(corp, mms.fieldByName(QStringLiteral("ID")))),
              QStringLiteral("OK"));
    dm->GetProc(TGatewayProcs::GetMms(corp, Pwd), mms);
    ASSERT_TRUE(mms.active());
    // An acknowledged MMS leaves an open but empty dataset, unlike a failed call.
    EXPECT_TRUE(mms.isEmpty());

    // A wrong password is a failed call: the dataset stays closed.
    dm->GetProc(TGatewayProcs::GetSms(corp, QStringLiteral("wrong")), rows);
    // `rows` was still open from the first fetch. The failed call leaves it closed instead of
    // keeping the old rows.
    EXPECT_FALSE(rows.active());
}

TEST_F(SandboxChannel, PanelManagesTheAccount)
{
    // The panel role is used here because it registers and manages accounts.
    module(TGlobal::Role::Panel);
    const QString corp = QStringLiteral("newcorp");
    const auto reg = [&](const QString& pwd) {
        return dm->ExecProc(TGatewayProcs::Reg(corp, pwd, QStringLiteral("公司"), QStringLiteral("Li"),
                                               QStringLiteral("010-1"), QStringLiteral("13800000009"),
                                               QStringLiteral("a@b.c"), QStringLiteral("memo")));
    };
    EXPECT_EQ(reg(QStringLiteral("first")), QStringLiteral("OK"));
    // A second registration of the same corp is refused, whatever the password.
    EXPECT_NE(reg(QStringLiteral("other")), QStringLiteral("OK"));

    // The password changes only when the old password given is correct.
    EXPECT_NE(dm->ExecProc(TGatewayProcs::UpdPwd(corp, QStringLiteral("wrong"), Pwd)), QStringLiteral("OK"));
    EXPECT_EQ(dm->ExecProc(TGatewayProcs::UpdPwd(corp, QStringLiteral("first"), Pwd)), QStringLiteral("OK"));

    // The card is of kind 1 and worth 50. Card's last argument must match that kind for the top-up
    // to succeed.
    sandbox->addCard(QStringLiteral("C1"), QStringLiteral("cp"), 1, 50);
    EXPECT_NE(dm->ExecProc(TGatewayProcs::Card(corp, Pwd, QStringLiteral("C1"), QStringLiteral("cp"), 0)),
              QStringLiteral("充值成功:50")); // an MMS card is no SMS card
    EXPECT_EQ(dm->ExecProc(TGatewayProcs::Card(corp, Pwd, QStringLiteral("C1"), QStringLiteral("cp"), 1)),
              QStringLiteral("充值成功:50"));
    // A card can be spent only once, so the second top-up with it is refused.
    EXPECT_NE(dm->ExecProc(TGatewayProcs::Card(corp, Pwd, QStringLiteral("C1"), QStringLiteral("cp"), 1)),
              QStringLiteral("充值成功:50"));

    TClientDataSet account;
    dm->GetSql(TGatewayProcs::AccountQuery(corp, Pwd), account);
    ASSERT_TRUE(account.active());
    ASSERT_EQ(account.recordCount(), 1);
    // The 50 from the card went to the MMS balance, while the SMS balance stays at 0.
    EXPECT_EQ(account.fieldByName(QStringLiteral("MMsBalance")).toInt(), 50);
    EXPECT_EQ(account.fieldByName(QStringLiteral("Balance")).toInt(), 0);
    EXPECT_EQ(account.fieldByName(QStringLiteral("IsQM")).toInt(), 0);
    EXPECT_EQ(text(account, "CorpNameReg"), QStringLiteral("公司"));
    EXPECT_EQ(text(account, "MemoReg"), QStringLiteral("memo"));
    for (const char* column : {"Smscount", "QM", "SHCount", "FeeCount", "MMsCount", "MmsSHCount",
                               "LinkManReg", "TelReg", "MobileReg", "EmailReg"})
        EXPECT_TRUE(account.hasField(QLatin1String(column))) << column;

    // Unregistering succeeds once and fails the second time. Login afterwards still finds the
    // account, now with Flag 0.
    EXPECT_EQ(dm->ExecProc(TGatewayProcs::UnReg(corp, Pwd)), QStringLiteral("OK"));
    EXPECT_NE(dm->ExecProc(TGatewayProcs::UnReg(corp, Pwd)), QStringLiteral("OK"));
    TClientDataSet login;
    dm->GetProc(TGatewayProcs::LoginEngine(corp, Pwd), login);
    ASSERT_EQ(login.recordCount(), 1);
    EXPECT_EQ(login.fieldByName(QStringLiteral("Flag")).toInt(), 0);
}

TEST_F(SandboxChannel, AccountQueryFindsNoRowForAWrongPasswordAndCleansTheId)
{
    module(TGlobal::Role::Panel);
    // "B'1" still finds Corp's row because the quote is removed from the id. The password is
    // compared as a whole, so neither the altered password nor the one without its quote matches.
    const struct
    {
        QString corp;
        QString pwd;
        int rows;
    } cases[] = {
        {Corp, Pwd, 1},
        {QStringLiteral("B'1"), Pwd, 1}, // the quote is removed from the id
        {Corp, QStringLiteral("p'w1' OR '1'='1"), 0},
        {Corp, QStringLiteral("pw1"), 0},
    };
    for (const auto& c : cases) {
        TClientDataSet ds;
        dm->GetSql(TGatewayProcs::AccountQuery(c.corp, c.pwd), ds);
        ASSERT_TRUE(ds.active()) << c.pwd.toStdString();
        EXPECT_EQ(ds.recordCount(), c.rows) << c.pwd.toStdString();
    }
    // Any other SQL is refused, and the dataset stays closed.
    TClientDataSet other;
    // Only the query that AccountQuery builds is accepted; other SQL is refused.
    dm->GetSql(QStringLiteral("SELECT * FROM Account"), other);
    EXPECT_FALSE(other.active());
}

TEST_F(SandboxChannel, FaultsFollowTheErrorConventions)
{
    // HttpTimeout=1 comes first, so it wins over the HttpTimeout=2 that module() adds. The delay
    // case of 1800 ms therefore runs past the timeout.
    module(TGlobal::Role::Engine, {QStringLiteral("HttpTimeout=1")});
    const struct
    {
        const char* kind;
        QMap<QString, QString> fields;
        // Every transport or gateway fault turns into an "Err:" answer. Only a refusal passes the
        // gateway's own text through unchanged.
        const char* execStart; // what ExecProc answers begins with this
    } cases[] = {
        {"http500", {}, "Err:"},
        {"drop", {}, "Err:"},
        {"malformed", {}, "Err:"},
        {"malformed", {{QStringLiteral("text"), QStringLiteral("Service Unavailable")}}, "Err:"},
        {"soapfault", {{QStringLiteral("text"), QStringLiteral("disk full")}}, "Err:"},
        {"delay", {{QStringLiteral("ms"), QStringLiteral("1800")}}, "Err:"},
        {"refusal", {{QStringLiteral("text"), QStringLiteral("Fail:停机维护")}}, "Fail:停机维护"},
    };
    for (const auto& c : cases) {
        // The fault applies to every call until it is set back to "none" at the end of the loop.
        sandbox->setFault(QLatin1String(c.kind), c.fields);
        const QString ret = sms(Pwd, {QStringLiteral("13800000001")});
        EXPECT_TRUE(ret.startsWith(QString::fromUtf8(c.execStart))) << c.kind << ": " << ret.toStdString();
        if (QLatin1String(c.kind) == QLatin1String("soapfault")) {
            EXPECT_TRUE(ret.contains(QLatin1String("disk full"))) << ret.toStdString();
        }
        // The same fault makes GetProc and GetSql fail, and both leave the dataset closed.
        TClientDataSet ds;
        dm->GetProc(TGatewayProcs::LoginEngine(Corp, Pwd), ds);
        EXPECT_FALSE(ds.active()) << c.kind;
        dm->GetSql(TGatewayProcs::AccountQuery(Corp, Pwd), ds);
        EXPECT_FALSE(ds.active()) << c.kind;
        sandbox->setFault(QStringLiteral("none"));
    }
    // A fault aimed at one procedure leaves the others alone.
    sandbox->setFault(QStringLiteral("refusal"), {{QStringLiteral("op"), QStringLiteral("PP_SMSSend")}});
    TClientDataSet ds;
    dm->GetProc(TGatewayProcs::LoginEngine(Corp, Pwd), ds);
    EXPECT_TRUE(ds.active());
    EXPECT_EQ(sms(Pwd, {QStringLiteral("13800000001")}), QStringLiteral("Fail:余额不足"));
}

TEST_F(SandboxChannel, AnotherFramingOrKeyGetsNoReadableAnswer)
{
    // Each line is read before the defaults that module() adds. With a framing or key that the
    // sandbox does not use, both the send and the login fail.
    for (const QString& line :
         {QStringLiteral("BinFraming=hex-cbc"), QStringLiteral("BinKey=00112233445566778899AABBCCDDEEFF")}) {
        module(TGlobal::Role::Engine, {line});
        const QString ret = sms(Pwd, {QStringLiteral("13800000001")});
        EXPECT_TRUE(ret.startsWith(QLatin1String("Err:"))) << ret.toStdString();
        TClientDataSet ds;
        dm->GetProc(TGatewayProcs::LoginEngine(Corp, Pwd), ds);
        EXPECT_FALSE(ds.active());
    }
}

} // namespace
