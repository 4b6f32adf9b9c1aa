#pragma once
// The account at the gateway, managed from the panel: registration with its prefill, unregistration,
// top-up, password change and the account information, each one call over the configured transport
// ("socket": the binary service's procedures, "soap": SService1, otherwise the web service ZuvoWSSoap).
// Messages go to the prompt; a message that ends the user's action throws TActionEnded (see Prompt.h).
// An account change reaches memory and Setting.ini together, and only after the gateway accepted it.

#include "Prompt.h"

#include <QString>

class TClientDataSet;
class TDM;
class TGlobal;

// The registration dialog's fields.
struct TRegistration
{
    QString corpId;
    QString password;
    QString corpName;
    QString linkMan;
    QString tel;
    QString mobile;
    QString email;
    QString memo;
};

class TAccountOperations
{
public:
    TAccountOperations(TGlobal& settings, TDM& dataModule, TPrompt& prompt);

    // What the registration dialog shows when it opens: nothing without an account; the account and,
    // over "socket" and "soap", the company data the gateway keeps ("连接失败，请重试" when the socket
    // query fails; a short or failed soap answer fills what it can and says nothing).
    TRegistration Prefill();
    // The register button: `fields` trimmed in place, the checks, the call, the account saved,
    // "恭喜您注册成功". False when the gateway refused (its text shown) or a check failed (action ended).
    bool Register(TRegistration& fields);
    // The unregister button up to the gateway's acceptance: nothing without an account, the question,
    // the call, the account cleared in memory and file. True when the account was removed; the caller
    // then refreshes, stops the engine and shows "注销成功".
    bool Unregister();
    // The top-up button: `card` and `cardPassword` trimmed in place; the gateway's answer shown. True
    // when the gateway took the card: a refusal is a negative number (web service, SMS card) or a text
    // beginning with "Fail" or "Err:".
    bool ChargeUp(QString& card, QString& cardPassword, bool mmsCard);
    // The change button: the three inputs trimmed in place, the checks, the call; on acceptance the new
    // password saved and "修改密码成功", true.
    bool ChangePassword(QString& oldPassword, QString& newPassword, QString& repeated);
    // The account information text; empty when a message was shown instead. `refused` tells a text that
    // carries the gateway's refusal (a negative balance code of the web service, a "Fail" or "Err:"
    // answer), which the panel shows as it is.
    QString AccountInfo(bool* refused = nullptr);

private:
    // Shows the gateway's failure as one message and ends the action.
    [[noreturn]] void failed(const QString& text);
    template <typename Call> auto guarded(Call&& call) -> decltype(call());
    // The gateway's answer: "OK" (binary service, SService1) or 0 (web service) goes on, anything else is
    // shown and ends the action.
    void expectOk(const QString& answer);
    void expectZero(int answer);
    // The account query of the binary service; false with "连接失败，请重试" shown when it failed.
    bool queryAccount(TClientDataSet& account);
    bool saveAccount(const QString& corpId, const QString& password);

    TGlobal& m_settings;
    TDM& m_dm;
    TPrompt& m_prompt;
};
