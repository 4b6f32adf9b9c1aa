/*
 * Moves the connection and sending settings between TGlobal and the dialog's TSettingsInput, and
 * saves edited input. LoadSettingsInput turns the stored values into the dialog's texts and
 * choices; SaveSettings checks the input, writes it to the settings file, and only after a
 * successful write copies the checked numbers, flags and DBTYPE into the TGlobal the program runs
 * with. Each failed check shows its message through ShowInfo with the end flag, which throws
 * TActionEnded, so none of the steps after it run.
 */
#include "SettingsForm.h"

#include "Global.h"
#include "IniFile.h"
#include "MetricsAddress.h"
#include "TDM.h"
#include "TextUtils.h"

#include <climits>
#include <iterator>

namespace {

// One numeric edit: the input field it reads through a member pointer, its inclusive range, and
// the message shown when the text falls outside it.
struct NumberCheck
{
    QString TSettingsInput::*text;
    qint64 min;
    qint64 max;
    const char* message;
};

// The SendWindow message spells out 1-64, so changing MaxSendWindow stops the build until the
// message is changed too.
static_assert(TGlobal::MaxSendWindow == 64, "the SendWindow message names the range");

// The checks of the five numeric edits, in the order the dialog runs them.
const NumberCheck numberChecks[] = {
    {&TSettingsInput::queryCnt, 20, 1000, "每查询数必须为20-1000数字"},
    {&TSettingsInput::sleepX, 1000, INT_MAX, "查询间隔((毫秒)必须为>=1000的数字"},
    {&TSettingsInput::sleepY, 10, INT_MAX, "发送间隔((毫秒)必须为>=10的数字"},
    {&TSettingsInput::sleepRev, 1, INT_MAX, "接收间隔((秒)必须为>=1的数字"},
    {&TSettingsInput::sendWindow, 1, TGlobal::MaxSendWindow, "同时发送数必须为1-64数字"},
};

// The form flags take in the settings file, used for PROXY and the Can options.
QString flag(bool on)
{
    return on ? QStringLiteral("1") : QStringLiteral("0");
}

} // namespace

// Any method other than Socket and Soap is saved as "webservice".
QString TSettingsInput::MethodText() const
{
    switch (method) {
    case Method::Socket:
        return QStringLiteral("socket");
    case Method::Soap:
        return QStringLiteral("soap");
    default:
        return QStringLiteral("webservice");
    }
}

QStringList DatabaseTypes()
{
    return {QStringLiteral("MSSQL"),  QStringLiteral("ACCESS"), QStringLiteral("MYSQL"),
            QStringLiteral("ORACLE"), QStringLiteral("SQLITE"), QStringLiteral("POSTGRESQL")};
}

// An exact, case-sensitive match against DatabaseTypes, so "mysql" is not listed.
bool IsListedDatabaseType(const QString& text)
{
    return DatabaseTypes().contains(text);
}

TSettingsInput LoadSettingsInput(const TGlobal& settings)
{
    TSettingsInput input;
    input.connStr = settings.ConnStr;
    // An unrecognised method text leaves input.method at the default of TSettingsInput.
    if (settings.method == QLatin1String("socket"))
        input.method = TSettingsInput::Method::Socket;
    else if (settings.method == QLatin1String("soap"))
        input.method = TSettingsInput::Method::Soap;
    else if (settings.method == QLatin1String("webservice"))
        input.method = TSettingsInput::Method::WebService;
    input.url0 = settings.URL0;
    input.url1 = settings.URL1;
    input.url2 = settings.URl2;
    input.proxy = settings.PROXY == QLatin1String("1");
    input.queryCnt = QString::number(settings.QueryCnt);
    input.sleepX = QString::number(settings.SleepX);
    input.sleepY = QString::number(settings.SleepY);
    input.sleepRev = QString::number(settings.SleepRev);
    input.sendWindow = QString::number(settings.SendWindow);
    input.metricsAddr = settings.MetricsAddr;
    input.proxyUser = settings.PROXYUSER;
    input.proxyPass = settings.PROXYPASS;
    // An unlisted DBTYPE loads as no choice, and SaveSettings then refuses until one is picked.
    input.dbTypeListed = IsListedDatabaseType(settings.DBTYPE);
    input.dbType = input.dbTypeListed ? settings.DBTYPE : QString();
    input.canSend = settings.CanSend;
    input.canRev = settings.CanRev;
    input.canSendMMS = settings.CanSendMMS;
    input.canRevMMS = settings.CanRevMMS;
    return input;
}

bool SaveSettings(TGlobal& settings, TSettingsInput& input, TPrompt& prompt, TDM* dataModule)
{
    // The database type is checked first, before anything is copied into settings.
    if (!input.dbTypeListed || !IsListedDatabaseType(input.dbType))
        ShowInfo(prompt, QStringLiteral("请选择数据库类型"), true);

    settings.ConnStr = input.connStr.trimmed();
    settings.PROXY = flag(input.proxy);
    settings.PROXYUSER = input.proxyUser.trimmed();
    settings.PROXYPASS = input.proxyPass.trimmed();
    settings.method = input.MethodText();
    settings.URL0 = input.url0.trimmed();
    settings.URL1 = input.url1.trimmed();
    settings.URl2 = input.url2.trimmed();

    // numbers[i] follows the numberChecks order, and the assignments near the end read them by
    // that index: QueryCnt, SleepX, SleepY, SleepRev, SendWindow.
    qint64 numbers[std::size(numberChecks)] = {};
    // The trimmed texts are written back into input, so " 50 " reaches the file as "50".
    for (const NumberCheck& check : numberChecks)
        input.*check.text = (input.*check.text).trimmed();
    for (size_t i = 0; i < std::size(numberChecks); ++i) {
        const NumberCheck& check = numberChecks[i];
        const QString& text = input.*check.text;
        // Example: queryCnt "10" is a whole number but below 20, so its message is shown and the
        // action ends.
        bool ok = IsValidValue(text, VkInteger);
        // Beyond the 32-bit range the engine could not hold the value: refused like any other.
        numbers[i] = ok ? text.toLongLong(&ok) : 0;
        if (!ok || numbers[i] < check.min || numbers[i] > check.max)
            ShowInfo(prompt, QString::fromUtf8(check.message), true);
    }
    // With no address in the input, the stored one is kept, trimmed, and is not written to the
    // file; an empty address is saved without being parsed.
    const QString metricsAddr = input.metricsAddr.value_or(settings.MetricsAddr).trimmed();
    if (input.metricsAddr)
        input.metricsAddr = metricsAddr;
    QString why;
    if (input.metricsAddr && !metricsAddr.isEmpty() && !TMetricsAddress::Parse(metricsAddr, &why))
        ShowInfo(prompt, QStringLiteral("指标地址无法识别:") + why, true);

    // String settings go to the file trimmed as set above; the numbers are written as their
    // checked text.
    QList<QPair<QByteArray, QString>> values{
        {"ConnStr", settings.ConnStr},
        {"PROXY", settings.PROXY},
        {"PROXYUSER", settings.PROXYUSER},
        {"PROXYPASS", settings.PROXYPASS},
        {"method", settings.method},
        {"URL0", settings.URL0},
        {"URL1", settings.URL1},
        {"URl2", settings.URl2},
        {"QUERYCNT", input.queryCnt},
        {"SLEEPX", input.sleepX},
        {"SLEEPY", input.sleepY},
        {"SLEEPREV", input.sleepRev},
        {"SendWindow", input.sendWindow},
        {"DBTYPE", input.dbType},
        {"CanSend", flag(input.canSend)},
        {"CanRev", flag(input.canRev)},
        {"CanSendMMS", flag(input.canSendMMS)},
        {"CanRevMMS", flag(input.canRevMMS)},
    };
    if (input.metricsAddr)
        values.append({"MetricsAddr", metricsAddr});
    // All values are written in one call; a failed write ends the action before the numbers, flags
    // and DBTYPE reach settings.
    TIniFile ini(settings.SettingsPath());
    if (!ini.writeStrings(TGlobal::Section, values))
        ShowInfo(prompt, QStringLiteral("保存失败:无法写入") + settings.SettingsPath(), true);

    // The narrowing to int stays in range because every check's maximum is INT_MAX or less.
    settings.QueryCnt = static_cast<int>(numbers[0]);
    settings.SleepX = static_cast<int>(numbers[1]);
    settings.SleepY = static_cast<int>(numbers[2]);
    settings.SleepRev = static_cast<int>(numbers[3]);
    settings.SendWindow = static_cast<int>(numbers[4]);
    settings.MetricsAddr = metricsAddr;
    settings.CanSend = input.canSend;
    settings.CanRev = input.canRev;
    settings.CanSendMMS = input.canSendMMS;
    settings.CanRevMMS = input.canRevMMS;
    settings.DBTYPE = input.dbType;
    // When a data module is given, its InitServer runs after the new values are in place.
    if (dataModule)
        dataModule->InitServer();
    ShowInfo(prompt, QStringLiteral("保存成功"));
    // Every failure throws, so returning means the settings were saved.
    return true;
}
