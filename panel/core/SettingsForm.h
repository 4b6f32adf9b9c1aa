#pragma once
// The settings dialog without its widgets: the values as the controls hold them, loading them from the
// settings object, and saving them with the dialog's checks and messages.

#include "Prompt.h"

#include <QString>
#include <QStringList>

#include <optional>

class TGlobal;
class TDM;

struct TSettingsInput
{
    // The transport buttons; None when the stored method is none of the three.
    enum class Method
    {
        None,
        WebService,
        Socket,
        Soap
    };

    QString dbType;            // the database-type combo box's text
    bool dbTypeListed = false; // an item of the list is selected (not a text of the user's own)
    QString connStr;
    Method method = Method::None;
    QString url0;
    QString url1;
    QString url2;
    QString queryCnt;
    QString sleepX;
    QString sleepY;
    QString sleepRev;
    QString sendWindow;
    // Where the engine serves its metrics ("127.0.0.1:9612"; empty: none); nothing: the stored value
    // stays as it is (the dialog has no control for it; zuvoctl sets it).
    std::optional<QString> metricsAddr;
    bool proxy = false;
    QString proxyUser;
    QString proxyPass;
    bool canSend = true;
    bool canRev = true;
    bool canSendMMS = true;
    bool canRevMMS = true;

    // The value written for `method`: "socket", "soap", or "webservice" for anything else.
    QString MethodText() const;
};

// The database types the dialog offers: the historic four and the two the store also speaks.
QStringList DatabaseTypes();
// True when `text` is one of DatabaseTypes() (as the combo box matches its items, exactly).
bool IsListedDatabaseType(const QString& text);

// The dialog's controls as loading fills them from `settings`.
TSettingsInput LoadSettingsInput(const TGlobal& settings);

// Saves `input` as the dialog's save button does: "请选择数据库类型" when no listed type is chosen; the
// connection string, proxy, transport and addresses taken over into `settings` before the numeric checks
// (they stay in effect when a check fails); the numeric texts trimmed in `input`; the five checks in
// order, then MetricsAddr ("指标地址无法识别:" + why); then every key written to Setting.ini in one save, the
// rest of `settings` updated, the data module reconfigured and "保存成功". Every message ends the action
// except "保存成功". Returns whether it saved; a file that cannot be written changes nothing in it and says
// so.
bool SaveSettings(TGlobal& settings, TSettingsInput& input, TPrompt& prompt, TDM* dataModule);
