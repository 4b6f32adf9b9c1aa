/*
 * Loads the process-wide settings from the INI file into TGlobal fields. Three rule tables (flags,
 * texts, numbers) are applied through pointers to members. The code page is read first so that
 * every later value is decoded with it, and the account fields are decrypted last with the cipher
 * key read earlier. Writes go back to the same file through short-lived TIniFile objects. The
 * destructor clears Global only when Global points at that object.
 */
#include "Global.h"

#include "AccountCipher.h"
#include "AnsiCodec.h"
#include "IniFile.h"
#include "TextUtils.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <climits>
#include <unistd.h>

// Null until a settings object is registered; WriteLog does nothing while it is null.
TGlobal* Global = nullptr;

namespace {

QString withSlash(QString path)
{
    if (!path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
    return path;
}

QString executablePath()
{
    char buffer[PATH_MAX];
    // readlink does not add a terminator, so the returned length builds the array. A failure gives
    // empty text, and callers then fall back to the current folder.
    const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0)
        return {};
    return QFile::decodeName(QByteArray(buffer, n));
}

// The default window title of a program: the executable's name without folder and extension, every
// character after the first in lower case.
QString defaultTitle()
{
    const QString base = QFileInfo(executablePath()).completeBaseName();
    // For example, an executable "MyApp.x" gives "Myapp".
    return base.left(1) + base.mid(1).toLower();
}

// A number setting: trimmed, an integer that fits 32 bits or `fallback`, then the lower-bound rule.
struct NumberRule
{
    const char* key;
    int TGlobal::*field;
    int fallback;     // missing or not an integer
    int minimum;      // smallest accepted value
    int belowMinimum; // value taken below the minimum
};

// Example: SLEEPX set to "-5" is an integer below the minimum 0 and becomes 1000, while "abc" or a
// missing key becomes the fallback 5000. SendWindow 0 becomes 1 and is later capped.
constexpr NumberRule numberRules[] = {
    {"QUERYCNT", &TGlobal::QueryCnt, 500, 1, 500},
    {"SLEEPX", &TGlobal::SleepX, 5000, 0, 1000},
    {"SLEEPY", &TGlobal::SleepY, 500, 0, 100},
    {"SLEEPREV", &TGlobal::SleepRev, 30, 0, 30},
    {"HttpConnectTimeout", &TGlobal::HttpConnectTimeout, 15, 1, 15},
    {"HttpTimeout", &TGlobal::HttpTimeout, 120, 1, 120},
    {"HttpMaxResponse", &TGlobal::HttpMaxResponse, 64 * 1024 * 1024, 1, 64 * 1024 * 1024},
    {"FaultTries", &TGlobal::FaultTries, 3, 1, 3},
    {"UnknownResends", &TGlobal::UnknownResends, 1, 0, 1},
    {"SendWindow", &TGlobal::SendWindow, 4, 1, 1},
    {"HttpReceiveTimeout", &TGlobal::HttpReceiveTimeout, 600, 1, 600},
    {"LeaseTime", &TGlobal::LeaseTime, 60, 5, 60},
    {"LeaseRenew", &TGlobal::LeaseRenew, 10, 1, 10},
};

struct TextRule
{
    const char* key;
    QString TGlobal::*field;
    const char* fallback;
    bool trim;
};

// ConnStr and DBTYPE are kept exactly as stored; every other text is trimmed of control
// characters.
constexpr TextRule textRules[] = {
    {"ConnStr", &TGlobal::ConnStr, "", false},
    {"DBTYPE", &TGlobal::DBTYPE, "MSSQL", false},
    {"PROXY", &TGlobal::PROXY, "0", true},
    {"PROXYUSER", &TGlobal::PROXYUSER, "", true},
    {"PROXYPASS", &TGlobal::PROXYPASS, "", true},
    {"method", &TGlobal::method, "webservice", true},
    {"URL0", &TGlobal::URL0, "", true},
    {"URL1", &TGlobal::URL1, "", true},
    {"URl2", &TGlobal::URl2, "", true},
    {"CorpID", &TGlobal::CorpID, "", true},
    {"CorpPWD", &TGlobal::CorpPWD, "", true},
    {"TlsCAFile", &TGlobal::TlsCAFile, "", true},
    {"SoapNamespace", &TGlobal::SoapNamespace, "http://tempuri.org/", true},
    {"BinKey", &TGlobal::BinKey, TGlobal::DefaultBinKey, true},
    {"BinFraming", &TGlobal::BinFraming, "dec3", true},
    {"UnknownOutcome", &TGlobal::UnknownOutcome, "resend", true},
    {"MetricsAddr", &TGlobal::MetricsAddr, "", true},
};

struct FlagRule
{
    const char* key;
    bool TGlobal::*field;
};

constexpr FlagRule flagRules[] = {
    {"CanSend", &TGlobal::CanSend},
    {"CanRev", &TGlobal::CanRev},
    {"CanSendMMS", &TGlobal::CanSendMMS},
    {"CanRevMMS", &TGlobal::CanRevMMS},
};

} // namespace

QString TGlobal::DefaultAppPath()
{
    // ZUVO_HOME takes precedence over the executable's folder; a relative value is made absolute
    // against the current folder.
    const QByteArray home = qgetenv("ZUVO_HOME");
    if (!home.isEmpty())
        return withSlash(QDir(QFile::decodeName(home)).absolutePath());
    const QString exe = executablePath();
    return withSlash(exe.isEmpty() ? QDir::currentPath() : QFileInfo(exe).absolutePath());
}

TGlobal::TGlobal(Role r, const QString& appPath) : role(r)
{
    AppPath = appPath.isEmpty() ? DefaultAppPath() : withSlash(appPath);
    if (role == Role::Panel)
        RootKey = QStringLiteral("Software\\") + defaultTitle() + QLatin1Char('\\');
    load();
}

TGlobal::~TGlobal()
{
    // Destroying a second, unregistered settings object leaves the registered one reachable.
    if (Global == this)
        Global = nullptr;
}

bool TGlobal::WriteSetting(const QString& key, const QString& value) const
{
    // Each call opens the file anew; the key must be Latin-1 text.
    TIniFile ini(SettingsPath());
    return ini.writeString(Section, key.toLatin1(), value);
}

bool TGlobal::SaveAccount(const QString& corpId, const QString& password)
{
    // One write: a file with the new account name and the old password would lock the account out.
    TIniFile ini(SettingsPath());
    // The fields in memory change only after the file write succeeds, and PWDMD5 is recomputed
    // from the new password.
    if (!ini.writeStrings(
            Section, {{"CorpID", EncryptHexText(corpId, sKey)}, {"CorpPWD", EncryptHexText(password, sKey)}}))
        return false;
    CorpID = corpId;
    CorpPWD = password;
    PWDMD5 = Md5Hex(password);
    return true;
}

void TGlobal::load()
{
    // Every load clears the stop flag.
    IsStop = false;
    const TIniFile ini(SettingsPath());

    // The code page comes first: every other value is decoded with it.
    CodePage = TrimControl(QString::fromLatin1(ini.readBytes(Section, "CodePage")));
    // An empty or unknown code page falls back to UTF-8, both for this object and for the whole
    // process.
    if (CodePage.isEmpty() || !IsKnownCodePage(CodePage))
        CodePage = QStringLiteral("UTF-8");
    SetAnsiCodePage(CodePage);

    sKey = TrimControl(ini.readString(Section, "CipherKey"));
    if (sKey.isEmpty())
        sKey = QString::fromLatin1(DefaultCipherKey);

    // A flag is set exactly when its value is "1" (or the key is missing); the value is not trimmed.
    for (const FlagRule& r : flagRules)
        this->*r.field = ini.readString(Section, r.key, QStringLiteral("1")) == QLatin1String("1");

    for (const TextRule& r : textRules) {
        const QString v = ini.readString(Section, r.key, QString::fromUtf8(r.fallback));
        this->*r.field = r.trim ? TrimControl(v) : v;
    }
    // IsAccess is computed only for the panel role.
    if (role == Role::Panel)
        IsAccess = ConnStr.contains(QLatin1String("Microsoft.Jet"), Qt::CaseInsensitive) ||
                   ConnStr.contains(QLatin1String("Microsoft.ACE"), Qt::CaseInsensitive);

    for (const NumberRule& r : numberRules) {
        std::int32_t v = 0;
        const QString text = TrimControl(ini.readString(Section, r.key));
        // Two checks: the text must have integer form, and it must fit 32 bits; either failure
        // takes the fallback before the minimum rule.
        if (!IsValidValue(text, VkInteger) || !TryStrToInt32(text, v))
            v = r.fallback;
        this->*r.field = v < r.minimum ? r.belowMinimum : v;
    }
    // Applied after the rules, so SendWindow ends between 1 and MaxSendWindow.
    SendWindow = std::min(SendWindow, MaxSendWindow);

    // Decryption needs sKey, read above. A wrong key or bad text gives an empty value, and
    // ServiceStart then refuses to start.
    if (!CorpID.isEmpty())
        CorpID = DecryptHexText(CorpID, sKey);
    if (!CorpPWD.isEmpty())
        CorpPWD = DecryptHexText(CorpPWD, sKey);
    // Computed even when the password is empty.
    PWDMD5 = Md5Hex(CorpPWD);

    std::int32_t recNo = 1;
    // RecNo is read without trimming and has no minimum; a missing or non-integer value gives 1.
    RecNo = TryStrToInt32(ini.readString(Section, "RecNo"), recNo) ? recNo : 1;
}
