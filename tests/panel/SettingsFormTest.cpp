// Saving the settings dialog: the checks in their order with their messages, the file written all at
// once or not at all, and the values taken over before the checks.
#include "SettingsForm.h"

#include "PanelFixture.h"

namespace {

class SettingsFormTest : public PanelTest
{
protected:
    // Builds an input that passes every check. The connection string, the first URL and the proxy
    // user carry surrounding spaces so that the saved file can show them trimmed. Each case below
    // changes only one field from here.
    TSettingsInput validInput() const
    {
        TSettingsInput input;
        input.dbType = QStringLiteral("SQLITE");
        input.dbTypeListed = true;
        input.connStr = QStringLiteral("  Provider=SQLite;Data Source=store.db ");
        input.method = TSettingsInput::Method::Soap;
        input.url0 = QStringLiteral(" http://127.0.0.1:1/ws ");
        input.url1 = QStringLiteral("http://127.0.0.1:1/bin");
        input.url2 = QStringLiteral("http://127.0.0.1:1/soap");
        input.queryCnt = QStringLiteral("500");
        input.sleepX = QStringLiteral("5000");
        input.sleepY = QStringLiteral("500");
        input.sleepRev = QStringLiteral("30");
        input.sendWindow = QStringLiteral("4");
        input.proxy = true;
        input.proxyUser = QStringLiteral(" proxyuser ");
        input.proxyPass = QStringLiteral("proxy;pw");
        input.canSendMMS = false;
        return input;
    }
};

TEST_F(SettingsFormTest, NumericChecks)
{
    using F = QString TSettingsInput::*;
    using S = int TGlobal::*;
    // One row per typed value: the dialog field under test, the TGlobal integer it is stored in,
    // the text typed, and the single message expected.
    struct Case
    {
        F field;
        S stored;
        const char* value;
        const char* message; // null: saved
    };
    const F q = &TSettingsInput::queryCnt;
    const F x = &TSettingsInput::sleepX;
    const F y = &TSettingsInput::sleepY;
    const F r = &TSettingsInput::sleepRev;
    const F w = &TSettingsInput::sendWindow;
    const S qs = &TGlobal::QueryCnt;
    const S xs = &TGlobal::SleepX;
    const S ys = &TGlobal::SleepY;
    const S rs = &TGlobal::SleepRev;
    const S ws = &TGlobal::SendWindow;
    const char* qm = "每查询数必须为20-1000数字";
    const char* xm = "查询间隔((毫秒)必须为>=1000的数字";
    const char* ym = "发送间隔((毫秒)必须为>=10的数字";
    const char* rm = "接收间隔((秒)必须为>=1的数字";
    const char* wm = "同时发送数必须为1-64数字";
    // Each range is probed at its edges, e.g. QUERYCNT accepts 20 and 1000 but refuses 19, 1001,
    // "12.5", "" and "abc", while "  500 " passes after trimming. "99999999999" is refused
    // although it is at least 1000, because it does not fit an int. " 9 " is a valid send window.
    const Case cases[] = {
        {q, qs, "20", nullptr},   {q, qs, "1000", nullptr},   {q, qs, "19", qm},
        {q, qs, "1001", qm},      {q, qs, "12.5", qm},        {q, qs, "", qm},
        {q, qs, "abc", qm},       {q, qs, "  500 ", nullptr}, {x, xs, "999", xm},
        {x, xs, "1000", nullptr}, {x, xs, "99999999999", xm}, {y, ys, "9", ym},
        {y, ys, "10", nullptr},   {r, rs, "0", rm},           {r, rs, "1", nullptr},
        {r, rs, "-5", rm},        {w, ws, "1", nullptr},      {w, ws, "64", nullptr},
        {w, ws, " 9 ", nullptr},  {w, ws, "0", wm},           {w, ws, "65", wm},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        // Every case starts from the same file, with QUERYCNT=77, SendWindow=7 and a comment line.
        // A refused save can then be checked byte for byte, and against those two values in
        // memory.
        writeSettings({QStringLiteral("[Setting]"), QStringLiteral("QUERYCNT=77"),
                       QStringLiteral("SendWindow=7"), QStringLiteral("; kept")});
        const QByteArray before = readFile(QStringLiteral("Setting.ini"));
        TGlobal& settings = loadGlobal(TGlobal::Role::Panel);
        prompt.infos.clear();
        TSettingsInput input = validInput();
        // Pointer-to-member assignment: only the field named by the case is replaced in the
        // otherwise valid input.
        input.*c.field = QString::fromUtf8(c.value);
        const bool saved = RunAction([&] { SaveSettings(settings, input, prompt, nullptr); });
        // The edit shows the trimmed text.
        EXPECT_EQ(input.*c.field, QString::fromUtf8(c.value).trimmed());
        // A refusal shows exactly one message and leaves the file unchanged. QueryCnt and
        // SendWindow stay at 77 and 7 even when another field failed, so no numeric value is taken
        // over before all checks pass.
        if (c.message) {
            EXPECT_FALSE(saved);
            EXPECT_EQ(prompt.infos, QStringList{QString::fromUtf8(c.message)});
            EXPECT_EQ(readFile(QStringLiteral("Setting.ini")), before);
            EXPECT_EQ(settings.QueryCnt, 77);
            EXPECT_EQ(settings.SendWindow, 7);
        } else {
            EXPECT_TRUE(saved);
            EXPECT_EQ(prompt.infos, QStringList{QStringLiteral("保存成功")});
            // A fresh TGlobal reads what was actually written. For example, "  500 " must be
            // stored as 500, and the live settings object must hold the same number.
            const TGlobal reread(TGlobal::Role::Panel, appPath());
            EXPECT_EQ(reread.*c.stored, QString::fromUtf8(c.value).trimmed().toInt());
            EXPECT_EQ(settings.*c.stored, reread.*c.stored);
        }
    }
}

TEST_F(SettingsFormTest, MetricsAddrIsCheckedWhenGivenAndKeptWhenNot)
{
    // A null message means the save must succeed. The stored address ends up as `after` whether or
    // not it does.
    struct Case
    {
        const char* stored;
        std::optional<QString> given; // nothing: the dialog, which has no control for it
        const char* message;          // null: saved
        const char* after;
    };
    // With no value given, the stored address is kept as it is, even one that is not an address. A
    // given value is trimmed and written, an empty one clears the key, and a port past 65535 is
    // refused with the old value kept.
    const Case cases[] = {
        {"127.0.0.1:9612", std::nullopt, nullptr, "127.0.0.1:9612"},
        {"not an address", std::nullopt, nullptr, "not an address"}, // the engine's log line tells
        {"", QStringLiteral(" 0.0.0.0:9612 "), nullptr, "0.0.0.0:9612"},
        {"127.0.0.1:9612", QStringLiteral(""), nullptr, ""},
        {"127.0.0.1:9612", QStringLiteral("127.0.0.1:99999"), "指标地址无法识别:端口应为 0-65535 的数字",
         "127.0.0.1:9612"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.given.value_or(QStringLiteral("(none)")).toStdString());
        writeSettings(
            {QStringLiteral("[Setting]"), QStringLiteral("MetricsAddr=") + QString::fromUtf8(c.stored)});
        TGlobal& settings = loadGlobal(TGlobal::Role::Panel);
        prompt.infos.clear();
        TSettingsInput input = validInput();
        input.metricsAddr = c.given;
        const bool saved = RunAction([&] { SaveSettings(settings, input, prompt, nullptr); });
        // The save succeeds exactly when the case expects no message.
        EXPECT_EQ(saved, c.message == nullptr);
        if (c.message) {
            EXPECT_EQ(prompt.infos, QStringList{QString::fromUtf8(c.message)});
        }
        // The address is read back from the file in every case, refused saves included.
        EXPECT_EQ(TGlobal(TGlobal::Role::Panel, appPath()).MetricsAddr, QString::fromUtf8(c.after));
    }
}

TEST_F(SettingsFormTest, SavedFileAndTheValuesTakenOverEarly)
{
    writeSettings(
        {QStringLiteral("[Setting]"), QStringLiteral("CorpID=ABCDEF"), QStringLiteral("method=socket")});
    TGlobal& settings = loadGlobal(TGlobal::Role::Panel);
    TSettingsInput input = validInput();
    // With no transport chosen, the save writes webservice over the file's socket value. Reading
    // back maps it to Method::WebService.
    input.method = TSettingsInput::Method::None;
    ASSERT_TRUE(RunAction([&] { SaveSettings(settings, input, prompt, nullptr); }));
    // Lines already in the file come first and the dialog's keys follow in a fixed order. The key
    // spelled URl2 is written as it stands, and the semicolon in the proxy password is not quoted.
    // CanSend, CanRev and CanRevMMS are 1 from fields that validInput leaves unset.
    const QString text = QString::fromUtf8(readFile(QStringLiteral("Setting.ini")));
    // The keys in the dialog's order, after the lines that were there; the account key untouched.
    const QStringList expected{QStringLiteral("[Setting]"),
                               QStringLiteral("CorpID=ABCDEF"),
                               QStringLiteral("method=webservice"),
                               QStringLiteral("ConnStr=Provider=SQLite;Data Source=store.db"),
                               QStringLiteral("PROXY=1"),
                               QStringLiteral("PROXYUSER=proxyuser"),
                               QStringLiteral("PROXYPASS=proxy;pw"),
                               QStringLiteral("URL0=http://127.0.0.1:1/ws"),
                               QStringLiteral("URL1=http://127.0.0.1:1/bin"),
                               QStringLiteral("URl2=http://127.0.0.1:1/soap"),
                               QStringLiteral("QUERYCNT=500"),
                               QStringLiteral("SLEEPX=5000"),
                               QStringLiteral("SLEEPY=500"),
                               QStringLiteral("SLEEPREV=30"),
                               QStringLiteral("SendWindow=4"),
                               QStringLiteral("DBTYPE=SQLITE"),
                               QStringLiteral("CanSend=1"),
                               QStringLiteral("CanRev=1"),
                               QStringLiteral("CanSendMMS=0"),
                               QStringLiteral("CanRevMMS=1")};
    // SkipEmptyParts drops the empty piece after the final CRLF, so the comparison is by whole
    // lines only.
    EXPECT_EQ(text.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts), expected);
    const TGlobal reread(TGlobal::Role::Panel, appPath());
    // The reread connection string equals the live one, so the trimmed text was taken into memory
    // as well as written.
    EXPECT_EQ(reread.ConnStr, settings.ConnStr);
    EXPECT_EQ(reread.method, QStringLiteral("webservice"));
    EXPECT_FALSE(reread.CanSendMMS);
    EXPECT_EQ(LoadSettingsInput(reread).method, TSettingsInput::Method::WebService);

    // A refused save: the eight values are in effect in memory, the file is as it was.
    const QByteArray before = readFile(QStringLiteral("Setting.ini"));
    // This second save changes three values that are taken over early, and CanSend, which is taken
    // over late. A send interval of 9 then fails its check, which needs at least 10.
    input.connStr = QStringLiteral("Provider=MySQL;Server=127.0.0.1");
    input.method = TSettingsInput::Method::Socket;
    input.url1 = QStringLiteral("http://127.0.0.1:2/bin");
    input.canSend = false;
    input.sleepY = QStringLiteral("9");
    prompt.infos.clear();
    EXPECT_FALSE(RunAction([&] { SaveSettings(settings, input, prompt, nullptr); }));
    EXPECT_EQ(readFile(QStringLiteral("Setting.ini")), before);
    EXPECT_EQ(settings.ConnStr, QStringLiteral("Provider=MySQL;Server=127.0.0.1"));
    // Method::Socket is stored as the text "socket".
    EXPECT_EQ(settings.method, QStringLiteral("socket"));
    EXPECT_EQ(settings.URL1, QStringLiteral("http://127.0.0.1:2/bin"));
    EXPECT_TRUE(settings.CanSend); // taken over only after the checks
}

TEST_F(SettingsFormTest, DatabaseTypeMustBeAListedItem)
{
    // INFORMIX is not an item of the type list, so loading the dialog marks the type as unlisted.
    writeSettings({QStringLiteral("[Setting]"), QStringLiteral("DBTYPE=INFORMIX")});
    TGlobal& settings = loadGlobal(TGlobal::Role::Panel);
    TSettingsInput input = LoadSettingsInput(settings);
    EXPECT_FALSE(input.dbTypeListed);
    const QByteArray before = readFile(QStringLiteral("Setting.ini"));
    // While dbTypeListed is false, the text does not matter: empty, the stored unlisted type, and
    // a lowercase name are all refused with the same message.
    for (const QString& typed : {QString(), QStringLiteral("INFORMIX"), QStringLiteral("mysql")}) {
        SCOPED_TRACE(typed.toStdString());
        prompt.infos.clear();
        input = validInput();
        input.dbType = typed;
        input.dbTypeListed = false;
        EXPECT_FALSE(RunAction([&] { SaveSettings(settings, input, prompt, nullptr); }));
        EXPECT_EQ(prompt.infos, QStringList{QStringLiteral("请选择数据库类型")});
        EXPECT_EQ(readFile(QStringLiteral("Setting.ini")), before);
        // Nothing is taken over before this check.
        EXPECT_TRUE(settings.ConnStr.isEmpty());
    }
}

TEST_F(SettingsFormTest, AnUnwritableFileIsReportedAndNotSaved)
{
    writeSettings({QStringLiteral("[Setting]")});
    TGlobal& settings = loadGlobal(TGlobal::Role::Panel);
    // The settings file is a folder: it cannot be replaced.
    QFile::remove(settings.SettingsPath());
    // A directory at the settings path makes writing the file fail. The test only requires one
    // message with the failure prefix, since the reason that follows may vary.
    ASSERT_TRUE(QDir().mkpath(settings.SettingsPath()));
    TSettingsInput input = validInput();
    EXPECT_FALSE(RunAction([&] { SaveSettings(settings, input, prompt, nullptr); }));
    ASSERT_EQ(prompt.infos.size(), 1);
    EXPECT_TRUE(prompt.infos.first().startsWith(QStringLiteral("保存失败")))
        << prompt.infos.first().toStdString();
}

} // namespace
