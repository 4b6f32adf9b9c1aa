#pragma once
// The test send dialogs without widgets: one SMS or one MMS straight to the gateway with the account of
// the settings, at once or for a scheduled time, over the configured transport. The store and the engine
// are not involved.

#include "Prompt.h"

#include <QDateTime>
#include <QString>

#include <optional>

class TDM;
class TGlobal;

struct TTestSms
{
    QString phone;
    QString ext;
    QString content;
    // Empty for immediate sending; otherwise the scheduled date and time as typed or as the editors give
    // them ("yyyy-MM-dd HH:mm:ss", or the system's short date and time forms).
    std::optional<QString> scheduled;
};

struct TTestMms
{
    QString phone;
    QString ext;
    QString title;
    QString file; // the content package (.tms), sent byte for byte
    std::optional<QString> scheduled;
};

class TTestSender
{
public:
    TTestSender(TGlobal& settings, TDM& dataModule, TPrompt& prompt);

    // The send button of the SMS dialog: the texts trimmed in place, the checks in order, the call, and
    // the answer shown ("测试成功", "发送成功" or the gateway's text).
    void SendSms(TTestSms& sms);
    // The send button of the MMS dialog; `sizeInfo` receives "内容长度:nK" once the file was read.
    void SendMms(TTestMms& mms, QString* sizeInfo = nullptr);

    // A scheduled time from its text; invalid when it cannot be read.
    static QDateTime ScheduledTime(const QString& text);

private:
    QDateTime scheduledOrEnd(const std::optional<QString>& text);

    TGlobal& m_settings;
    TDM& m_dm;
    TPrompt& m_prompt;
};
