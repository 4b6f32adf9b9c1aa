// The account operations over each transport against the sandbox gateway as a real process: what the
// gateway receives, what memory and Setting.ini hold afterwards, and the messages of refusals and
// failures.
#include "AccountOperations.h"

#include "AccountCipher.h"
#include "PanelFixture.h"
#include "SandboxProcess.h"
#include "TDM.h"
#include "TextUtils.h"

#include "IniFile.h"

#include <QFileInfo>
#include <QJsonObject>

#include <csignal>
#include <fcntl.h>
#include <functional>
#include <linux/fs.h>
#include <memory>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The apostrophe in the password tests that quoting holds in each transport and in Setting.ini.
const QString corp = QStringLiteral("corp77");
const QString password = QStringLiteral("pw'77");

// Runs once per transport, with the parameter written as Setting.ini's method value. Each test
// gets a fresh sandbox process.
class AccountOperationsTest : public PanelTest, public ::testing::WithParamInterface<const char*>
{
protected:
    void SetUp() override
    {
        PanelTest::SetUp();
        sandbox = std::make_unique<TSandboxProcess>();
    }
    // The data module goes before the sandbox, and both go before the panel fixture tears down.
    void TearDown() override
    {
        dm.reset();
        sandbox.reset();
        PanelTest::TearDown();
    }
    // Setting.ini for the transport under test, with the account saved when `withAccount`.
    TAccountOperations& start(bool withAccount, const QStringList& extra = {})
    {
        // URL0 is the ZuvoWS description, URl2 the SService1 endpoint and URL1 the /bin path on
        // the same sandbox.
        QStringList lines{QStringLiteral("[Setting]"), QStringLiteral("method=") + QLatin1String(GetParam()),
                          QStringLiteral("URL0=") + sandbox->zuvoWSDescription(),
                          QStringLiteral("URl2=") + sandbox->sservice1Endpoint(),
                          QStringLiteral("URL1=") + sandbox->url(QStringLiteral("/bin"))};
        writeSettings(lines + extra);
        TGlobal& settings = loadGlobal(TGlobal::Role::Panel);
        // The sandbox learns the account first, so the saved account is one the gateway accepts.
        if (withAccount) {
            sandbox->addAccount(corp, password);
            EXPECT_TRUE(settings.SaveAccount(corp, password));
        }
        dm = std::make_unique<TDM>(settings);
        ops = std::make_unique<TAccountOperations>(settings, *dm, prompt);
        return *ops;
    }
    // The admin call throws for an unknown account, and that counts as not registered.
    bool registered(const QString& id)
    {
        try {
            return sandbox->account(id).value(QStringLiteral("registered")).toBool();
        } catch (const std::exception&) {
            return false;
        }
    }
    // The account as another process reads it from Setting.ini.
    QPair<QString, QString> savedAccount() const
    {
        const TGlobal reread(TGlobal::Role::Panel, appPath());
        return {reread.CorpID, reread.CorpPWD};
    }

    std::unique_ptr<TSandboxProcess> sandbox;
    std::unique_ptr<TDM> dm;
    std::unique_ptr<TAccountOperations> ops;
};

// The blanks around the password test trimming; the blank in the contact name and the comma in the
// phone number must survive the round trip.
TRegistration registration(const QString& id = corp)
{
    return {id,
            QStringLiteral(" secret "),
            QStringLiteral("甲"),
            QStringLiteral("张 三"),
            QStringLiteral("1,2"),
            QStringLiteral("13800000001"),
            QStringLiteral("e"),
            QStringLiteral("r")};
}

// Each check blanks or spoils one field and must fail with exactly that one message before any
// gateway call. A corp id of one blank counts as empty, and a ten-digit mobile number is refused
// as the wrong format.
TEST_P(AccountOperationsTest, RegisterChecksThenStoresTheAccountOnlyWhenAccepted)
{
    TAccountOperations& ops = start(false);
    struct Case
    {
        QString TRegistration::*field;
        const char* value;
        const char* message;
    };
    const Case checks[] = {
        {&TRegistration::corpId, " ", "请输入企业号"},
        {&TRegistration::password, "", "请输入密码"},
        {&TRegistration::corpName, "", "请输入企业名称"},
        {&TRegistration::linkMan, "", "请输入联系人"},
        {&TRegistration::mobile, "", "请输入手机号码"},
        {&TRegistration::mobile, "1380000000", "请输入正确手机号码"},
    };
    for (const Case& c : checks) {
        SCOPED_TRACE(c.message);
        prompt.infos.clear();
        TRegistration fields = registration();
        // Assigns through the member pointer, so one loop covers every field.
        fields.*c.field = QString::fromUtf8(c.value);
        EXPECT_FALSE(RunAction([&] { ops.Register(fields); }));
        EXPECT_EQ(prompt.infos, QStringList{QString::fromUtf8(c.message)});
    }
    EXPECT_FALSE(registered(corp)); // no call was made

    prompt.infos.clear();
    TRegistration fields = registration();
    ASSERT_TRUE(RunAction([&] { ops.Register(fields); }))
        << prompt.infos.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(prompt.infos, QStringList{QStringLiteral("恭喜您注册成功")});
    // Register trims the caller's fields in place: " secret " becomes "secret".
    EXPECT_EQ(fields.password, QStringLiteral("secret")); // trimmed
    EXPECT_TRUE(registered(corp));
    EXPECT_EQ(sandbox->account(corp).value(QStringLiteral("linkMan")).toString(), QStringLiteral("张 三"));
    EXPECT_EQ(Global->CorpID, corp);
    EXPECT_EQ(Global->PWDMD5, Md5Hex(QStringLiteral("secret")));
    EXPECT_EQ(savedAccount(), qMakePair(corp, QStringLiteral("secret")));
    // Setting.ini must not hold the plain password.
    EXPECT_FALSE(readFile(QStringLiteral("Setting.ini")).contains("secret")); // enciphered

    // The same id again: the gateway refuses, nothing changes.
    prompt.infos.clear();
    fields = registration();
    fields.password = QStringLiteral("other");
    EXPECT_FALSE(RunAction([&] { ops.Register(fields); }));
    ASSERT_EQ(prompt.infos.size(), 1);
    EXPECT_NE(prompt.infos.first(), QStringLiteral("恭喜您注册成功"));
    // Over webservice the refusal shown is the gateway's numeric code as it came.
    if (QLatin1String(GetParam()) == QLatin1String("webservice")) {
        bool number = false;
        prompt.infos.first().toInt(&number);
        EXPECT_TRUE(number) << prompt.infos.first().toStdString();
    }
    EXPECT_EQ(savedAccount(), qMakePair(corp, QStringLiteral("secret")));
    EXPECT_EQ(Global->CorpPWD, QStringLiteral("secret"));
}

// After registration, every transport fills in the id and password; the company fields come back
// only when the transport is not webservice.
TEST_P(AccountOperationsTest, PrefillPerTransport)
{
    TAccountOperations& ops = start(false);
    EXPECT_EQ(ops.Prefill().corpId, QString()); // no account, nothing filled
    TRegistration fields = registration();
    ASSERT_TRUE(RunAction([&] { ops.Register(fields); }));
    prompt.infos.clear();
    const TRegistration filled = ops.Prefill();
    EXPECT_EQ(filled.corpId, corp);
    EXPECT_EQ(filled.password, QStringLiteral("secret"));
    const bool companyData = QLatin1String(GetParam()) != QLatin1String("webservice");
    // The six pieces keep their blanks and commas.
    EXPECT_EQ(filled.corpName, companyData ? QStringLiteral("甲") : QString());
    EXPECT_EQ(filled.linkMan, companyData ? QStringLiteral("张 三") : QString());
    EXPECT_EQ(filled.tel, companyData ? QStringLiteral("1,2") : QString());
    EXPECT_EQ(filled.memo, companyData ? QStringLiteral("r") : QString());
    EXPECT_TRUE(prompt.infos.isEmpty());
}

// Declining the question means no call is made and the account stays. The second attempt asks
// again and goes ahead.
TEST_P(AccountOperationsTest, UnregisterAfterTheQuestion)
{
    TAccountOperations& ops = start(true);
    prompt.answers = {false};
    EXPECT_FALSE(ops.Unregister());
    EXPECT_TRUE(registered(corp));
    EXPECT_EQ(savedAccount().first, corp);

    EXPECT_TRUE(RunAction([&] { EXPECT_TRUE(ops.Unregister()); }));
    EXPECT_EQ(prompt.questions,
              (QStringList{QStringLiteral("你确定注销吗"), QStringLiteral("你确定注销吗")}));
    EXPECT_FALSE(registered(corp));
    EXPECT_TRUE(Global->CorpID.isEmpty());
    EXPECT_TRUE(Global->PWDMD5.isEmpty());
    EXPECT_EQ(savedAccount(), qMakePair(QString(), QString()));
    const QByteArray ini = readFile(QStringLiteral("Setting.ini"));
    // The keys stay in the file with empty values and CRLF line endings.
    EXPECT_TRUE(ini.contains("CorpID=\r\n") && ini.contains("CorpPWD=\r\n")) << ini.constData();
    // Without an account nothing is asked.
    prompt.questions.clear();
    EXPECT_FALSE(ops.Unregister());
    EXPECT_TRUE(prompt.questions.isEmpty());
}

// Card type 0 adds its amount to SMS and type 1 adds to MMS, so the balances rise by exactly 50
// and 7. ChargeUp trims the card number in place. Each attempt, including the unknown card, shows
// one message.
TEST_P(AccountOperationsTest, ChargeUpWithEachCardType)
{
    TAccountOperations& ops = start(true);
    sandbox->addCard(QStringLiteral("S-1"), QStringLiteral("c1"), 0, 50);
    sandbox->addCard(QStringLiteral("M-1"), QStringLiteral("c2"), 1, 7);
    const qint64 sms = sandbox->account(corp).value(QStringLiteral("sms")).toInteger();
    const qint64 mms = sandbox->account(corp).value(QStringLiteral("mms")).toInteger();

    QString card = QStringLiteral(" S-1 ");
    QString pwd = QStringLiteral("c1");
    ops.ChargeUp(card, pwd, false);
    EXPECT_EQ(card, QStringLiteral("S-1"));
    card = QStringLiteral("M-1");
    pwd = QStringLiteral("c2");
    ops.ChargeUp(card, pwd, true);
    card = QStringLiteral("nope");
    ops.ChargeUp(card, pwd, true);
    ASSERT_EQ(prompt.infos.size(), 3);
    EXPECT_EQ(sandbox->account(corp).value(QStringLiteral("sms")).toInteger(), sms + 50);
    EXPECT_EQ(sandbox->account(corp).value(QStringLiteral("mms")).toInteger(), mms + 7);
    EXPECT_TRUE(prompt.infos[2].contains(QStringLiteral("Fail"))) << prompt.infos[2].toStdString();

    prompt.infos.clear();
    card.clear();
    // An empty card is refused first, then a blank password, each with its own message in that
    // order.
    EXPECT_FALSE(RunAction([&] { ops.ChargeUp(card, pwd, false); }));
    pwd = QStringLiteral("  ");
    card = QStringLiteral("S-1");
    EXPECT_FALSE(RunAction([&] { ops.ChargeUp(card, pwd, false); }));
    EXPECT_EQ(prompt.infos, (QStringList{QStringLiteral("请输入充值卡"), QStringLiteral("请输入充值密码")}));
}

TEST_P(AccountOperationsTest, ChangePassword)
{
    TAccountOperations& ops = start(true);
    struct Case
    {
        const char* oldPwd;
        const char* newPwd;
        const char* repeated;
        const char* message;
    };
    const Case checks[] = {
        {" ", "n", "n", "请输入原密码"},
        {"o", "", "", "请输入新密码"},
        {"o", "new1", "new2", "密码验证错误"},
    };
    for (const Case& c : checks) {
        SCOPED_TRACE(c.message);
        prompt.infos.clear();
        QString o = QString::fromUtf8(c.oldPwd), n = QString::fromUtf8(c.newPwd),
                r = QString::fromUtf8(c.repeated);
        EXPECT_FALSE(RunAction([&] { ops.ChangePassword(o, n, r); }));
        EXPECT_EQ(prompt.infos, QStringList{QString::fromUtf8(c.message)});
    }
    // A wrong old password is the gateway's to refuse: nothing saved.
    prompt.infos.clear();
    // The repeated password has blanks around it, so it matches after trimming; the local checks
    // pass and the gateway refuses the wrong old password.
    QString o = QStringLiteral("wrong"), n = QStringLiteral("new'pw"), r = QStringLiteral(" new'pw ");
    EXPECT_FALSE(RunAction([&] { ops.ChangePassword(o, n, r); }));
    EXPECT_EQ(prompt.infos.size(), 1);
    EXPECT_EQ(savedAccount().second, password);
    EXPECT_EQ(Global->CorpPWD, password);

    prompt.infos.clear();
    o = password;
    EXPECT_TRUE(RunAction([&] { ops.ChangePassword(o, n, r); }))
        << prompt.infos.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(prompt.infos, QStringList{QStringLiteral("修改密码成功")});
    EXPECT_EQ(savedAccount(), qMakePair(corp, QStringLiteral("new'pw")));
    EXPECT_EQ(Global->PWDMD5, Md5Hex(QStringLiteral("new'pw")));
    // The sandbox stores the new password's MD5; the comparison ignores hex case.
    EXPECT_EQ(sandbox->account(corp).value(QStringLiteral("pwdMd5")).toString().toUpper(),
              Md5Hex(QStringLiteral("new'pw")).toUpper());
}

// A save of the account that cannot be written whole changes nothing: Setting.ini keeps its bytes and
// memory its account, and the failure is shown. Setting.ini read-only; or room on the disk for the first
// of the two keys only, where a save in two writes would leave the new CorpID with the old password.
TEST_P(AccountOperationsTest, AnAccountSaveIsAllOrNothing)
{
    if (QLatin1String(GetParam()) != QLatin1String("webservice"))
        GTEST_SKIP() << "the save is the same after every transport";
    TAccountOperations& ops = start(true);
    const QString settingsPath = Global->SettingsPath();
    const QByteArray settingsFile = QFile::encodeName(settingsPath);
    enum class Obstacle
    {
        ReadOnly,
        RoomForOneKey,
    };
    struct Case
    {
        const char* name;
        bool registration; // else a password change
        Obstacle obstacle;
    };
    const Case cases[] = {
        {"registration, read-only Setting.ini", true, Obstacle::ReadOnly},
        {"password change, read-only Setting.ini", false, Obstacle::ReadOnly},
        {"registration, room for one key", true, Obstacle::RoomForOneKey},
    };
    const QString longPassword = QStringLiteral("a password much longer than the one before");
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString newCorp = QStringLiteral("corp-new-%1").arg(++n);
        const QByteArray before = readFile(QStringLiteral("Setting.ini"));
        prompt.infos.clear();
        // The obstacle, taken away again when the case ends.
        std::function<void()> undo;
        // Root ignores mode bits, so for root the file is made immutable instead. If that fails,
        // GTEST_SKIP ends the whole test, not just this case.
        if (c.obstacle == Obstacle::ReadOnly && ::geteuid() == 0) {
            // Root writes whatever the mode says; an immutable file it cannot replace either.
            const int fd = ::open(settingsFile.constData(), O_RDONLY);
            ASSERT_GE(fd, 0);
            int flags = 0;
            // The argument ORs the immutable bit into flags and passes the address of the updated
            // flags.
            const bool set = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 &&
                             ::ioctl(fd, FS_IOC_SETFLAGS, &(flags |= FS_IMMUTABLE_FL)) == 0;
            ::close(fd);
            if (!set)
                GTEST_SKIP() << "root without the right to make a file immutable here";
            undo = [settingsFile] {
                const int fd = ::open(settingsFile.constData(), O_RDONLY);
                int flags = 0;
                ::ioctl(fd, FS_IOC_GETFLAGS, &flags);
                flags &= ~FS_IMMUTABLE_FL;
                ::ioctl(fd, FS_IOC_SETFLAGS, &flags);
                ::close(fd);
            };
        } else if (c.obstacle == Obstacle::ReadOnly) {
            // Both the file and its folder become read-only, so neither writing in place nor
            // replacing the file through a new one in the folder can succeed.
            const QByteArray folder = QFile::encodeName(appPath());
            ::chmod(settingsFile.constData(), 0444);
            ::chmod(folder.constData(), 0555);
            undo = [settingsFile, folder] {
                ::chmod(folder.constData(), 0700);
                ::chmod(settingsFile.constData(), 0600);
            };
        } else {
            // The file as its first key would leave it: the disk takes that much and no more.
            const QString scratch = appPath() + QStringLiteral("scratch.ini");
            QFile::remove(scratch);
            ASSERT_TRUE(QFile::copy(settingsPath, scratch));
            // The scratch file is the settings with only the new CorpID written. Its size becomes
            // the file-size limit for this process, so writing both keys, with the longer
            // password, goes over it.
            ASSERT_TRUE(TIniFile(scratch).writeString(TGlobal::Section, "CorpID",
                                                      EncryptHexText(newCorp, Global->sKey)));
            rlimit limit{};
            ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &limit), 0);
            const rlimit was = limit;
            limit.rlim_cur = static_cast<rlim_t>(QFileInfo(scratch).size());
            ::signal(SIGXFSZ, SIG_IGN);
            ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
            undo = [was] {
                ::setrlimit(RLIMIT_FSIZE, &was);
                ::signal(SIGXFSZ, SIG_DFL);
            };
        }
        bool saved = true;
        if (c.registration) {
            TRegistration fields = registration(newCorp);
            fields.password = longPassword;
            saved = RunAction([&] { ops.Register(fields); });
        } else {
            QString o = password, p = longPassword, r = longPassword;
            saved = RunAction([&] { ops.ChangePassword(o, p, r); });
        }
        // The obstacle is removed before any assertion, since a failed ASSERT returns at once and
        // would otherwise leave it in place for later cases.
        undo();
        EXPECT_FALSE(saved);
        ASSERT_EQ(prompt.infos.size(), 1);
        EXPECT_TRUE(prompt.infos.first().startsWith(QStringLiteral("保存失败")))
            << prompt.infos.first().toStdString();
        // Setting.ini keeps its exact bytes and memory keeps the old account: nothing of the
        // failed save remains.
        EXPECT_EQ(readFile(QStringLiteral("Setting.ini")), before);
        EXPECT_EQ(Global->CorpID, corp);
        EXPECT_EQ(Global->CorpPWD, password);
    }
}

// A fresh sandbox for each pass, since start(true) adds the account again; replacing the pointer
// ends the previous process. Each transport formats the information its own way. The figures 1000
// and 100 are addAccount's defaults, and only the socket text omits the MMS line when
// CanSendMMS=0.
TEST_P(AccountOperationsTest, AccountInformation)
{
    for (const bool mms : {true, false}) {
        SCOPED_TRACE(mms ? "with MMS" : "without MMS");
        sandbox = std::make_unique<TSandboxProcess>();
        TAccountOperations& ops =
            start(true, {QStringLiteral("CanSendMMS=") + (mms ? QLatin1Char('1') : QLatin1Char('0'))});
        const QString text = ops.AccountInfo();
        EXPECT_TRUE(prompt.infos.isEmpty()) << prompt.infos.join(QLatin1Char('|')).toStdString();
        const QString transport = QLatin1String(GetParam());
        if (transport == QLatin1String("socket")) {
            EXPECT_TRUE(text.startsWith(
                QStringLiteral("短信剩余条数:1000\r\n短信已发送总条数:0\r\n是否服务器签名:否\r\n")))
                << text.toStdString();
            EXPECT_EQ(text.contains(QStringLiteral("彩信剩余条数:100\r\n")), mms);
            if (!mms) {
                EXPECT_TRUE(text.endsWith(QStringLiteral("短信计费字数:0\r\n\r\n\r\n")))
                    << text.toStdString();
            }
        } else if (transport == QLatin1String("soap")) {
            EXPECT_EQ(text, QStringLiteral("SMS:1000,MMS:100"));
        } else {
            EXPECT_EQ(text, QStringLiteral("短信剩余条数:1000\r\n彩信剩余条数:100\r\n"));
        }
    }
}

// With the gateway stopped, each operation shows exactly one non-empty message. The answer true
// lets Unregister get as far as the call. The saved and in-memory account stay as they were.
TEST_P(AccountOperationsTest, AnUnreachableGatewayIsOneMessageAndChangesNothing)
{
    TAccountOperations& ops = start(true);
    sandbox->stop();
    prompt.answers = {true};
    EXPECT_FALSE(RunAction([&] { ops.Unregister(); }));
    TRegistration fields = registration(QStringLiteral("corp88"));
    EXPECT_FALSE(RunAction([&] { ops.Register(fields); }));
    QString o = password, n = QStringLiteral("x"), r = QStringLiteral("x");
    EXPECT_FALSE(RunAction([&] { ops.ChangePassword(o, n, r); }));
    ASSERT_EQ(prompt.infos.size(), 3);
    for (const QString& info : prompt.infos)
        EXPECT_FALSE(info.trimmed().isEmpty());
    EXPECT_EQ(savedAccount(), qMakePair(corp, password));
    EXPECT_EQ(Global->CorpID, corp);
    // The information shows one message too, and no text.
    prompt.infos.clear();
    QString text;
    // Only the text and the message count matter here, not the action's result.
    RunAction([&] { text = ops.AccountInfo(); });
    EXPECT_TRUE(text.isEmpty());
    EXPECT_EQ(prompt.infos.size(), 1);
}

// Test names end in the transport string, for example "/soap".
INSTANTIATE_TEST_SUITE_P(Transports, AccountOperationsTest, ::testing::Values("webservice", "soap", "socket"),
                         [](const auto& info) { return std::string(info.param); });

} // namespace
