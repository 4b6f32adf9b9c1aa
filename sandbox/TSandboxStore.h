#pragma once
// The sandbox gateway's state in one SQLite file: accounts with balances and registration data, top-up
// cards, the journal of every submission and the queues of incoming SMS and MMS. Plain methods, safe
// to call from the server's worker threads; every endpoint (SOAP, web service, binary) shares them.

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <ctime>
#include <memory>
#include <mutex>
#include <optional>

struct sqlite3;
class TSandboxStatements;

struct TSandboxAccount
{
    QString corpId;
    QString pwdMd5; // upper-case MD5 of the password
    qint64 smsBalance = 0;
    qint64 mmsBalance = 0;
    bool registered = true;
    QString corpName, linkMan, tel, mobile, email, memo;
};

// One submission as received: a row per phone in the journal.
struct TSandboxSubmission
{
    QString transport; // "soap", "ws", "bin"
    QString operation;
    QString corpId;
    QStringList phones;
    QString content; // SMS text, or the MMS content's SHA-1 digest
    qint64 contentLength = 0;
    QString title;
    QString extCode;
    QString sendTime; // scheduled time as received
    int recNo = 0;
    bool mms = false;
};

struct TSandboxJournalEntry
{
    qint64 id = 0;
    qint64 batch = 0;
    QString transport, operation, corpId, phone, content, title, extCode, sendTime;
    qint64 contentLength = 0;
    int recNo = 0;
};

struct TIncomingSms
{
    QString phone, content, extCode, sp, cell, receivedAt, sendDate;
};

struct TIncomingMms
{
    QString phone, title, extCode, sp, cell, receivedAt, sendDate;
    QByteArray content;
};

// A message still queued for its account, with the id that acknowledges it.
struct TQueuedSms
{
    qint64 id = 0;
    TIncomingSms sms;
};

struct TQueuedMms
{
    qint64 id = 0;
    TIncomingMms mms;
};

class TSandboxStore
{
public:
    enum class Result
    {
        Ok,
        UnknownAccount,
        WrongPassword,
        NoBalance,
        NotRegistered,
        BadCard,
        Exists
    };

    // Opens or creates the file (":memory:" for none). Throws std::runtime_error when it cannot.
    explicit TSandboxStore(const QString& path);
    ~TSandboxStore();
    TSandboxStore(const TSandboxStore&) = delete;
    TSandboxStore& operator=(const TSandboxStore&) = delete;

    // Creates or replaces an account.
    void putAccount(const TSandboxAccount& account);
    std::optional<TSandboxAccount> account(const QString& corpId);
    // Login checks with the password as typed or as its MD5 (either letter case).
    Result checkPassword(const QString& corpId, const QString& password);
    Result checkPasswordMd5(const QString& corpId, const QString& md5);

    // Registers (creating the account when missing) or updates the registration data.
    Result registerAccount(const QString& corpId, const QString& pwdMd5, const TSandboxAccount& info);
    Result unregisterAccount(const QString& corpId);
    Result changePassword(const QString& corpId, const QString& newMd5);
    Result updateRegistration(const QString& corpId, const TSandboxAccount& info);

    void putCard(const QString& cardNo, const QString& cardPwd, int cardType, qint64 amount);
    // Credits an unused card of `cardType` (0 SMS, 1 MMS); `amount` receives the credit.
    Result useCard(const QString& corpId, const QString& cardNo, const QString& cardPwd, int cardType,
                   qint64& amount);

    // Debits one message per phone and journals them; `batch` receives the batch number (> 0). A submission
    // whose content or title contains the poison text throws TGatewayError (a fault), as a gateway does
    // with a message it cannot take, whatever the transport.
    Result submit(const TSandboxSubmission& submission, qint64& batch);
    // The poison text; empty for none. Kept in memory only.
    void setPoison(const QString& text);
    QList<TSandboxJournalEntry> journal(const QString& corpId = {});

    void queueSms(const QString& corpId, const TIncomingSms& sms);
    void queueMms(const QString& corpId, const TIncomingMms& mms);
    // Removes and returns up to `max` queued messages of the account, oldest first.
    QList<TIncomingSms> popSms(const QString& corpId, int max);
    QList<TIncomingMms> popMms(const QString& corpId, int max);
    // Up to `max` queued messages of the account, oldest first, left in the queue: the binary channel's
    // receivers acknowledge each message once stored, and a message not acknowledged comes again.
    QList<TQueuedSms> peekSms(const QString& corpId, int max);
    QList<TQueuedMms> peekMms(const QString& corpId, int max);
    // Removes one queued message of the account; false when the account holds no message of that id.
    bool ackSms(const QString& corpId, qint64 id);
    bool ackMms(const QString& corpId, qint64 id);

private:
    void exec(const char* sql);
    // Turns the per-phone journal of an earlier file into calls.
    void migrateJournal();
    std::optional<TSandboxAccount> accountLocked(const QString& corpId);
    // The journal's time stamp of a submission made now (local time, "yyyy-MM-dd HH:mm:ss").
    const QByteArray& stampNow();

    std::mutex lock_;
    sqlite3* db_ = nullptr;
    std::unique_ptr<TSandboxStatements> statements_;
    QString poison_;
    // The stored password digest of each account logged in, as read from the file; the store is the
    // file's only writer (it holds it locked), and its writes of a password drop the entry.
    QHash<QString, QString> passwords_;
    std::time_t stampSecond_ = 0;
    QByteArray stampText_;
};
