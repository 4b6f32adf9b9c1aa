#pragma once
// What differs between the three workers: the account check, the submission of a batch, the two
// receives and the texts of their log lines. The loop around them is one (TSendLoop).

#include "Batch.h"

#include <QString>

#include <exception>

class TEngineSteps;

// A call that got no answer from the gateway at all (unreachable, connection broken, timed out), as
// opposed to an answer that was a fault, an error page or unreadable.
bool IsConnectionFailure(const std::exception& e);
// A call whose request reached the gateway without an answer that says what became of it: a connection
// failure after the request had gone out (an answer that timed out or broke off) or an answer that
// cannot be read (cut short, garbage with a success status). The gateway may have taken the batch.
// Before the request went out (no connection at all) nothing happened there; a fault, a refusal or an
// HTTP error status is an answer that says no.
bool IsUnknownOutcome(const std::exception& e);

// The log texts that tell the workers apart.
struct TTransportTexts
{
    // "" for the binary channel, "SOAP", "WS": the start-up lines are this + "连数据库成功" and so on.
    QString startupPrefix;
    // The line of an exception in a send section: "短信发送=", "SOAP短信发送=", "WS彩信发送= " ...
    QString smsSectionError;
    QString mmsSectionError;
    // The start of a batch's outcome line: "发送", "发送彩信", "SOAP 发送", "WS 发送彩信" ...
    QString smsSendPrefix;
    QString mmsSendPrefix;
    // The line of an exception in a receive: "短信接收=", "SOAP彩信接收=" ...
    QString smsReceiveError;
    QString mmsReceiveError;

    const QString& sectionError(int kind) const
    {
        return kind == KindSms ? smsSectionError : mmsSectionError;
    }
    const QString& sendPrefix(int kind) const { return kind == KindSms ? smsSendPrefix : mmsSendPrefix; }
    const QString& receiveError(int kind) const
    {
        return kind == KindSms ? smsReceiveError : mmsReceiveError;
    }
};

class TTransport
{
public:
    explicit TTransport(TTransportTexts texts) : m_texts(std::move(texts)) {}
    virtual ~TTransport() = default;

    const TTransportTexts& Texts() const { return m_texts; }

    // At start-up, until the worker may go on; false ends the worker.
    virtual bool CheckAccount(TEngineSteps& steps) = 0;
    // Submits one batch and returns the gateway's answer; throws for a failed call whose rows stay waiting.
    virtual QString Submit(const TBatch& batch) = 0;
    // Seconds to wait after an answer (a refusal or an error that asks the worker to slow down), or 0.
    virtual int PauseAfter(const QString& answer) const = 0;
    // Fetches and stores the incoming messages of a kind; exceptions are handled by the caller.
    virtual void Receive(TEngineSteps& steps, int kind) = 0;
    // Whether the gateway forgets the messages it answers a receive with (rather than keeping them until
    // each is acknowledged): a receive whose answer is lost may then have lost messages.
    virtual bool ReceiveForgets() const = 0;

private:
    TTransportTexts m_texts;
};
