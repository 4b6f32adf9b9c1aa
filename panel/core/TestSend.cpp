/*
 * Sends one test SMS or MMS straight to the gateway and shows the answer through the prompt. Each
 * send trims the texts in place, reads the optional scheduled time and runs its checks. It then
 * picks the call by TransportOf(m_settings): the binary gateway procedures for Socket, the SOAP
 * service for Soap, and the web service for anything else. The helpers turn the scheduled time
 * into each transport's form; an invalid time means immediate sending. answerOrReason turns a
 * thrown runtime_error into the message shown.
 */
#include "TestSend.h"

#include "GatewayTransport.h"
#include "Global.h"
#include "SService1Args.h"
#include "StoreRecord.h"
#include "TDM.h"
#include "TGatewayProcs.h"
#include "TSService1.h"
#include "TZuvoWSSoap.h"
#include "TextUtils.h"

#include <QFile>
#include <QLocale>

#include <functional>
#include <stdexcept>

namespace {

// What a call answered, or why it failed (an unreachable or garbled gateway): one message either way, a
// failed call told with its reason (never as a file error: the file was read before it).
QString answerOrReason(const std::function<QString()>& call)
{
    try {
        // Only std::runtime_error is caught; its what() text becomes the shown message, read as
        // UTF-8.
        return call();
    } catch (const std::runtime_error& e) {
        return QString::fromUtf8(e.what());
    }
}

// "测试成功" for an integer answer of the binary service or SService1, otherwise the answer itself.
QString acceptedOrAnswer(const QString& answer)
{
    return TGatewayProcs::IsAccepted(answer) ? QStringLiteral("测试成功") : answer;
}

// The time as the web service takes it; empty for immediate sending.
QString webServiceTime(const QDateTime& at)
{
    // The result is 14 digits, year to second, with no separators.
    return at.isValid() ? at.toString(QStringLiteral("yyyyMMddHHmmss")) : QString();
}

QString soapTime(const QDateTime& at)
{
    return at.isValid() ? WireTimeText(at) : QString();
}

QVariant binaryTime(const QDateTime& at)
{
    return at.isValid() ? QVariant(at) : QVariant();
}

} // namespace

TTestSender::TTestSender(TGlobal& settings, TDM& dataModule, TPrompt& prompt)
    : m_settings(settings), m_dm(dataModule), m_prompt(prompt)
{
}

// Three readings are tried in turn, each only when the previous one gave an invalid time. They are
// the store's own date-time parsing, the system locale's short date-time form, and the locale's
// short date followed by a space and its long time form. The locale readings use the trimmed text.
QDateTime TTestSender::ScheduledTime(const QString& text)
{
    QDateTime at = TStoreRecord::ParseDateTime(text);
    if (!at.isValid())
        at = QLocale::system().toDateTime(text.trimmed(), QLocale::ShortFormat);
    if (!at.isValid())
        at = QLocale::system().toDateTime(
            text.trimmed(), QLocale::system().dateFormat(QLocale::ShortFormat) + QLatin1Char(' ') +
                                QLocale::system().timeFormat(QLocale::LongFormat));
    return at;
}

QDateTime TTestSender::scheduledOrEnd(const std::optional<QString>& text)
{
    // No scheduled text means immediate sending, shown by the invalid QDateTime the helpers map to
    // empty or null.
    if (!text)
        return {};
    const QDateTime at = ScheduledTime(*text);
    if (!at.isValid())
        ShowInfo(m_prompt, QStringLiteral("请输入定时日期时间"), true);
    return at;
}

void TTestSender::SendSms(TTestSms& sms)
{
    sms.phone = sms.phone.trimmed();
    sms.ext = sms.ext.trimmed();
    sms.content = sms.content.trimmed();
    // The scheduled time is checked first, then the phone number, then the content.
    const QDateTime at = scheduledOrEnd(sms.scheduled);
    if (!IsPhoneNumber(sms.phone))
        ShowInfo(m_prompt, QStringLiteral("请输入发送号码"), true);
    if (sms.content.isEmpty())
        ShowInfo(m_prompt, QStringLiteral("请输入内容"), true);
    // What XML cannot carry is left out alike on every transport, as the engine does.
    const QString content = StripUncarriable(sms.content);
    ShowInfo(m_prompt, answerOrReason([&] {
                 if (TransportOf(m_settings) == TTransport::Socket)
                     return acceptedOrAnswer(
                         m_dm.ExecProc(TGatewayProcs::SmsSend(m_settings.CorpID, m_settings.CorpPWD, content,
                                                              binaryTime(at), sms.ext, {sms.phone})));
                 if (TransportOf(m_settings) == TTransport::Soap)
                     return acceptedOrAnswer(SoapService(m_dm)->SendSms(
                         SoapHexText(m_settings.CorpID), m_settings.PWDMD5, SoapHexText(sms.phone),
                         SoapHexText(content), SoapHexText(sms.ext), SoapHexText(soapTime(at)), SoapSendType,
                         m_settings.RecNo));
                 const int result = m_dm.BindZuvoWSSoap()->Send(
                     m_settings.CorpID, m_settings.CorpPWD, sms.phone, content, sms.ext, webServiceTime(at));
                 // The web service answers with an integer: 0 is shown as "发送成功" and any other
                 // value as its number.
                 return result == 0 ? QStringLiteral("发送成功") : QString::number(result);
             }));
}

void TTestSender::SendMms(TTestMms& mms, QString* sizeInfo)
{
    mms.phone = mms.phone.trimmed();
    mms.title = mms.title.trimmed();
    mms.file = mms.file.trimmed();
    mms.ext = mms.ext.trimmed();
    const QDateTime at = scheduledOrEnd(mms.scheduled);
    if (!IsPhoneNumber(mms.phone))
        ShowInfo(m_prompt, QStringLiteral("请输入发送号码"), true);
    if (mms.title.isEmpty())
        ShowInfo(m_prompt, QStringLiteral("请输入标题"), true);
    // The file must be named and must exist before it is opened; both a failed open and a read
    // error give "打开文件错误".
    if (mms.file.isEmpty() || !QFile::exists(mms.file))
        ShowInfo(m_prompt, QStringLiteral("内容文件不存在"), true);

    QFile file(mms.file);
    if (!file.open(QIODevice::ReadOnly))
        ShowInfo(m_prompt, QStringLiteral("打开文件错误"), true);
    const QByteArray content = file.readAll();
    if (file.error() != QFileDevice::NoError)
        ShowInfo(m_prompt, QStringLiteral("打开文件错误"), true);
    file.close();
    if (sizeInfo)
        *sizeInfo = QStringLiteral("内容长度:") + QString::number(content.size() / 1024) + QLatin1Char('K');
    const QString title = StripUncarriable(mms.title);

    ShowInfo(m_prompt, answerOrReason([&] {
                 if (TransportOf(m_settings) == TTransport::Socket)
                     return acceptedOrAnswer(m_dm.ExecProc(TGatewayProcs::MmsSend(
                         m_settings.CorpID, m_settings.CorpPWD, title, content, binaryTime(at), mms.ext,
                         {mms.phone}, TGatewayProcs::LengthType::Int64)));
                 if (TransportOf(m_settings) == TTransport::Soap)
                     return acceptedOrAnswer(SoapService(m_dm)->SendMMS(
                         SoapHexText(m_settings.CorpID), m_settings.PWDMD5, SoapHexText(mms.phone),
                         SoapContent(content), SoapHexText(title), SoapHexText(mms.ext),
                         SoapHexText(soapTime(at)), SoapSendType, m_settings.RecNo));
                 // The web service takes the file as Base64 text, and its answer is shown as it
                 // comes, without the "测试成功" mapping.
                 return m_dm.BindZuvoWSSoap()->SendMMS(m_settings.CorpID, m_settings.CorpPWD, mms.phone,
                                                       BytesToBase64(content, content.size()), title, mms.ext,
                                                       webServiceTime(at));
             }));
}
