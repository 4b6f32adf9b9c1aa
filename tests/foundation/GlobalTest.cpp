/*
 * Tests how TGlobal loads Setting.ini from the temporary program folder. It covers defaults when
 * the file or a key is missing, fallbacks for numbers that are out of range or unreadable, and
 * flags that count as true only for 1. It also covers trimmed texts, account fields deciphered
 * under the configured key and code page, and files full of junk. The panel role, writing a
 * setting, saving an enciphered account and the home environment variable are checked too.
 */
#include "AccountCipher.h"
#include "AnsiCodec.h"
#include "TempFolder.h"
#include "TextUtils.h"

#include <gtest/gtest.h>

namespace {

using GlobalTest = TempFolderTest;

TEST_F(GlobalTest, MissingFileGivesEveryDefault)
{
    // No Setting.ini is written, so every field shows its built-in default.
    const TGlobal& g = loadGlobal();
    EXPECT_TRUE(g.CanSend && g.CanRev && g.CanSendMMS && g.CanRevMMS);
    EXPECT_EQ(g.DBTYPE, QStringLiteral("MSSQL"));
    EXPECT_EQ(g.method, QStringLiteral("webservice"));
    EXPECT_EQ(g.PROXY, QStringLiteral("0"));
    EXPECT_EQ(g.QueryCnt, 500);
    EXPECT_EQ(g.SleepX, 5000);
    EXPECT_EQ(g.SleepY, 500);
    EXPECT_EQ(g.SleepRev, 30);
    EXPECT_EQ(g.RecNo, 1);
    EXPECT_TRUE(g.CorpID.isEmpty() && g.CorpPWD.isEmpty() && g.ConnStr.isEmpty());
    // PWDMD5 is derived from CorpPWD even when that is empty, so it is never blank.
    EXPECT_EQ(g.PWDMD5, QStringLiteral("D41D8CD98F00B204E9800998ECF8427E"));
    EXPECT_EQ(g.sKey, QStringLiteral("qetivazuno"));
    EXPECT_EQ(g.CodePage, QStringLiteral("UTF-8"));
    EXPECT_EQ(g.SoapNamespace, QStringLiteral("http://tempuri.org/"));
    EXPECT_EQ(g.BinKey, QStringLiteral("A3C51E07F29B64D8E0B7C1A9253F6E84"));
    EXPECT_EQ(g.HttpConnectTimeout, 15);
    EXPECT_EQ(g.HttpTimeout, 120);
    EXPECT_TRUE(g.MetricsAddr.isEmpty()); // no metrics unless asked for
    // AppPath is the fixture's temporary folder, not the folder of the running program.
    EXPECT_EQ(g.AppPath, appPath());
    EXPECT_FALSE(g.IsStop);
}

TEST_F(GlobalTest, NumbersFollowTheirDefaultsAndFallbacks)
{
    struct Case
    {
        const char* key;
        QString value;
        // A pointer to the int member the key fills, so one loop can check many keys.
        int TGlobal::*field;
        int expected;
    };
    // QUERYCNT falls back to 500 for zero, negatives, junk and values beyond int. SLEEPX and
    // SLEEPY take 1000 and 100 for negatives but keep their defaults for junk. SendWindow is held
    // between 1 and 64. "$10" is read as hex 16, and surrounding tabs and spaces are ignored.
    const Case cases[] = {
        {"QUERYCNT", QStringLiteral("0"), &TGlobal::QueryCnt, 500},
        {"QUERYCNT", QStringLiteral("-3"), &TGlobal::QueryCnt, 500},
        {"QUERYCNT", QStringLiteral("abc"), &TGlobal::QueryCnt, 500},
        {"QUERYCNT", QStringLiteral("\t 50 \t"), &TGlobal::QueryCnt, 50},
        {"QUERYCNT", QStringLiteral("$10"), &TGlobal::QueryCnt, 16},
        {"QUERYCNT", QStringLiteral("2147483648"), &TGlobal::QueryCnt, 500},
        {"QUERYCNT", QStringLiteral("99999999999999999999"), &TGlobal::QueryCnt, 500},
        {"SLEEPX", QStringLiteral("-1"), &TGlobal::SleepX, 1000},
        {"SLEEPX", QStringLiteral("x"), &TGlobal::SleepX, 5000},
        {"SLEEPX", QStringLiteral("0"), &TGlobal::SleepX, 0},
        {"SLEEPX", QStringLiteral("-2147483649"), &TGlobal::SleepX, 5000},
        {"SLEEPY", QStringLiteral("-1"), &TGlobal::SleepY, 100},
        {"SLEEPY", QStringLiteral("1.5"), &TGlobal::SleepY, 500},
        {"SLEEPREV", QStringLiteral("-1"), &TGlobal::SleepRev, 30},
        {"SLEEPREV", QStringLiteral("0"), &TGlobal::SleepRev, 0},
        {"SendWindow", QStringLiteral(""), &TGlobal::SendWindow, 4},
        {"SendWindow", QStringLiteral("0"), &TGlobal::SendWindow, 1},
        {"SendWindow", QStringLiteral("100"), &TGlobal::SendWindow, 64},
        {"UnknownResends", QStringLiteral("x"), &TGlobal::UnknownResends, 1},
        {"UnknownResends", QStringLiteral("0"), &TGlobal::UnknownResends, 0},
        {"UnknownResends", QStringLiteral("-1"), &TGlobal::UnknownResends, 1},
        {"HttpReceiveTimeout", QStringLiteral(""), &TGlobal::HttpReceiveTimeout, 600},
        {"HttpReceiveTimeout", QStringLiteral("0"), &TGlobal::HttpReceiveTimeout, 600},
        {"RecNo", QStringLiteral("7"), &TGlobal::RecNo, 7},
        {"RecNo", QStringLiteral("seven"), &TGlobal::RecNo, 1},
        {"RecNo", QStringLiteral("-4"), &TGlobal::RecNo, -4},
    };
    for (const Case& c : cases) {
        // Each case rewrites the file with only its own key, so every other field returns to its
        // default.
        writeSettings({QStringLiteral("[Setting]"), QString::fromLatin1(c.key) + QLatin1Char('=') + c.value});
        EXPECT_EQ(loadGlobal().*c.field, c.expected) << c.key << "=" << c.value.toStdString();
    }
}

TEST_F(GlobalTest, FlagsAndTextsFollowTheirTrimmingRules)
{
    struct Case
    {
        QString value;
        bool expected;
    };
    // Only the exact text 1 turns a flag on; empty, 0, words and 11 all leave it off.
    const Case flags[] = {
        {QStringLiteral("1"), true},    {QStringLiteral("0"), false},    {QString(), false},
        {QStringLiteral("yes"), false}, {QStringLiteral("true"), false}, {QStringLiteral("11"), false}};
    for (const Case& c : flags) {
        // The key canrevmms is lower case yet sets CanRevMMS, so key names match regardless of
        // case; the keys not written keep their default of on.
        writeSettings({QStringLiteral("[Setting]"), QStringLiteral("CanSend=") + c.value,
                       QStringLiteral("canrevmms=") + c.value});
        const TGlobal& g = loadGlobal();
        EXPECT_EQ(g.CanSend, c.expected) << c.value.toStdString();
        EXPECT_EQ(g.CanRevMMS, c.expected) << c.value.toStdString();
        EXPECT_TRUE(g.CanRev && g.CanSendMMS);
    }

    // The section header is lower case too. Values lose surrounding spaces and tabs, and a value
    // containing = keeps everything after the first one.
    writeSettings({QStringLiteral("[setting]"), QStringLiteral("method= socket\t"),
                   QStringLiteral("url0=http://x/ws"), QStringLiteral("DBTYPE=mysql"),
                   QStringLiteral("ConnStr=Provider=SQLite;Data Source=a.db"), QStringLiteral("PROXY= 1 ")});
    const TGlobal& g = loadGlobal();
    EXPECT_EQ(g.method, QStringLiteral("socket"));
    EXPECT_EQ(g.URL0, QStringLiteral("http://x/ws"));
    EXPECT_EQ(g.DBTYPE, QStringLiteral("mysql")); // compared exactly later: a lower-case name is no dialect
    EXPECT_EQ(g.ConnStr, QStringLiteral("Provider=SQLite;Data Source=a.db"));
    EXPECT_EQ(g.PROXY, QStringLiteral("1"));

    // Case inside a value is kept: Socket stays Socket.
    writeSettings({QStringLiteral("[Setting]"), QStringLiteral("method=Socket")});
    EXPECT_EQ(loadGlobal().method, QStringLiteral("Socket"));
}

TEST_F(GlobalTest, AccountIsDeciphered)
{
    const QString key = QStringLiteral("qetivazuno");
    writeSettings({QStringLiteral("[Setting]"),
                   QStringLiteral("CorpID=") + EncryptHexText(QStringLiteral("corp01"), key),
                   QStringLiteral("CorpPWD=") + EncryptHexText(QStringLiteral("pass1234"), key).toLower()});
    const TGlobal& g = loadGlobal();
    EXPECT_EQ(g.CorpID, QStringLiteral("corp01"));
    EXPECT_EQ(g.CorpPWD, QStringLiteral("pass1234"));
    EXPECT_EQ(g.PWDMD5, Md5Hex(QStringLiteral("pass1234")));

    // Text that is not hex deciphers to empty, and PWDMD5 then follows the empty password.
    writeSettings(
        {QStringLiteral("[Setting]"), QStringLiteral("CorpID=not-hex"), QStringLiteral("CorpPWD=zz")});
    const TGlobal& bad = loadGlobal();
    EXPECT_TRUE(bad.CorpID.isEmpty());
    EXPECT_TRUE(bad.CorpPWD.isEmpty());
    EXPECT_EQ(bad.PWDMD5, Md5Hex(QString()));
}

TEST_F(GlobalTest, CipherKeyAndCodePageAreSettings)
{
    // A GBK installation: the account was enciphered from GBK bytes under a site key.
    SetAnsiCodePage(QStringLiteral("GBK"));
    const QString stored = EncryptHexText(QStringLiteral("密码"), QStringLiteral("sitekey123"));
    // The code page is switched back before loading, so only the CodePage setting can make the
    // password decipher correctly.
    SetAnsiCodePage(QStringLiteral("UTF-8"));
    writeSettings({QStringLiteral("[Setting]"), QStringLiteral("CodePage=GBK"),
                   QStringLiteral("CipherKey=sitekey123"), QStringLiteral("CorpPWD=") + stored});
    const TGlobal& g = loadGlobal();
    EXPECT_EQ(g.CodePage, QStringLiteral("GBK"));
    EXPECT_EQ(AnsiCodePage(), QStringLiteral("GBK"));
    EXPECT_EQ(g.CorpPWD, QStringLiteral("密码"));

    // An unknown code page name falls back to UTF-8.
    writeSettings({QStringLiteral("[Setting]"), QStringLiteral("CodePage=NO-SUCH")});
    EXPECT_EQ(loadGlobal().CodePage, QStringLiteral("UTF-8"));
}

TEST_F(GlobalTest, HostileFilesLoadWithDefaults)
{
    QByteArray junk;
    for (int i = 0; i < 4096; ++i)
        junk.append(static_cast<char>((i * 7919) & 0xFF));
    const QByteArray huge(1024 * 1024, 'A');
    // The file opens with a UTF-8 byte order mark and text outside any section. It then has
    // arbitrary bytes, a 1 MiB value, a key with no =, a line starting with = and an unclosed [.
    writeFile(QStringLiteral("Setting.ini"), "\xEF\xBB\xBFno section here\r\n" + junk +
                                                 "\r\n[Setting]\r\nConnStr=" + huge + "\r\nQUERYCNT=" + huge +
                                                 "\r\nSLEEPX\r\n=5\r\n[\r\n");
    const TGlobal& g = loadGlobal();
    // The long text value is kept in full, while the equally long number cannot be read and falls
    // back; SLEEPX without a value keeps 5000.
    EXPECT_EQ(g.ConnStr.size(), huge.size());
    EXPECT_EQ(g.QueryCnt, 500);
    EXPECT_EQ(g.SleepX, 5000);
}

TEST_F(GlobalTest, PanelDerivesAccessAndRootKey)
{
    // The provider name is in mixed case, yet the panel still sets IsAccess.
    writeSettings({QStringLiteral("[Setting]"),
                   QStringLiteral("ConnStr=Provider=microsoft.ace.OLEDB.12.0;Data Source=c:\\a.mdb")});
    const TGlobal& g = loadGlobal(TGlobal::Role::Panel);
    EXPECT_TRUE(g.IsAccess);
    EXPECT_TRUE(g.RootKey.startsWith(QStringLiteral("Software\\")));
    EXPECT_TRUE(g.RootKey.endsWith(QLatin1Char('\\')));
    // The engine never looks at the provider.
    EXPECT_FALSE(loadGlobal(TGlobal::Role::Engine).IsAccess);
}

TEST_F(GlobalTest, WriteSettingIsReadBack)
{
    const TGlobal& g = loadGlobal(TGlobal::Role::Panel);
    // WriteSetting works on the const object and reaches the file, since a fresh load sees the new
    // value.
    ASSERT_TRUE(g.WriteSetting(QStringLiteral("SLEEPX"), QStringLiteral("250")));
    EXPECT_EQ(loadGlobal().SleepX, 250);
}

TEST_F(GlobalTest, SavedAccountIsStoredEncipheredAndReadBack)
{
    // SLEEPX is written beforehand to show that saving the account keeps the other keys in the
    // file.
    writeSettings(
        {QStringLiteral("[Setting]"), QStringLiteral("CipherKey=sitekey123"), QStringLiteral("SLEEPX=7")});
    TGlobal& g = loadGlobal(TGlobal::Role::Panel);
    ASSERT_TRUE(g.SaveAccount(QStringLiteral("corp01"), QStringLiteral("密码1")));
    // SaveAccount refreshes PWDMD5 on the same object, with no reload.
    EXPECT_EQ(g.PWDMD5, Md5Hex(QStringLiteral("密码1")));
    const QByteArray file = readFile(QStringLiteral("Setting.ini"));
    // The plain account name must not appear; CorpID is stored enciphered under the configured
    // key.
    EXPECT_FALSE(file.contains("corp01"));
    EXPECT_TRUE(file.contains(
        "CorpID=" + EncryptHexText(QStringLiteral("corp01"), QStringLiteral("sitekey123")).toLatin1()));
    const TGlobal& again = loadGlobal();
    EXPECT_EQ(again.CorpID, QStringLiteral("corp01"));
    EXPECT_EQ(again.CorpPWD, QStringLiteral("密码1"));
    EXPECT_EQ(again.SleepX, 7);
}

TEST(GlobalHome, ZuvoHomeOverridesTheProgramFolder)
{
    // When set, the variable becomes the program folder with a slash appended; once unset, the
    // default still ends in a slash.
    qputenv("ZUVO_HOME", "/tmp/zuvo-home-test");
    EXPECT_EQ(TGlobal::DefaultAppPath(), QStringLiteral("/tmp/zuvo-home-test/"));
    qunsetenv("ZUVO_HOME");
    EXPECT_TRUE(TGlobal::DefaultAppPath().endsWith(QLatin1Char('/')));
}

} // namespace
