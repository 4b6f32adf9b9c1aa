#include "TSandboxStore.h"

#include "TGatewayError.h"
#include "TextUtils.h"

#include <QDateTime>

#include <sqlite3.h>

#include <QJsonArray>
#include <QJsonDocument>

#include <map>
#include <stdexcept>
#include <string>
#include <string_view>

namespace {

} // namespace

// The connection's prepared statements, each compiled once at its first use and kept until the store
// closes: compiling a statement costs as much as running it.
class TSandboxStatements
{
public:
    explicit TSandboxStatements(sqlite3* db) : db_(db) {}
    ~TSandboxStatements()
    {
        for (const auto& entry : statements_)
            sqlite3_finalize(entry.second);
    }
    TSandboxStatements(const TSandboxStatements&) = delete;
    TSandboxStatements& operator=(const TSandboxStatements&) = delete;

    sqlite3* db() const { return db_; }
    sqlite3_stmt* get(const char* sql)
    {
        const auto found = statements_.find(std::string_view(sql));
        if (found != statements_.end())
            return found->second;
        sqlite3_stmt* s = nullptr;
        if (sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, &s, nullptr) != SQLITE_OK)
            throw std::runtime_error(std::string("sandbox store: ") + sqlite3_errmsg(db_));
        statements_.emplace(sql, s);
        return s;
    }

private:
    sqlite3* db_;
    std::map<std::string, sqlite3_stmt*, std::less<>> statements_;
};

namespace {

// One use of a cached statement; values are always bound, never spliced into the text. The statement is
// reset and its values cleared when the use ends.
class Stmt
{
public:
    Stmt(TSandboxStatements& statements, const char* sql) : db_(statements.db()), s_(statements.get(sql)) {}
    ~Stmt()
    {
        sqlite3_reset(s_);
        sqlite3_clear_bindings(s_);
    }
    Stmt(const Stmt&) = delete;
    Stmt& operator=(const Stmt&) = delete;
    Stmt& bind(int i, const QString& v)
    {
        const QByteArray u = v.toUtf8();
        sqlite3_bind_text(s_, i, u.constData(), static_cast<int>(u.size()), SQLITE_TRANSIENT);
        return *this;
    }
    Stmt& bind(int i, const QByteArray& utf8)
    {
        sqlite3_bind_text(s_, i, utf8.constData(), static_cast<int>(utf8.size()), SQLITE_TRANSIENT);
        return *this;
    }
    Stmt& bind(int i, qint64 v)
    {
        sqlite3_bind_int64(s_, i, v);
        return *this;
    }
    Stmt& bindBlob(int i, const QByteArray& v)
    {
        sqlite3_bind_blob(s_, i, v.constData(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
        return *this;
    }
    bool step()
    {
        const int rc = sqlite3_step(s_);
        if (rc == SQLITE_ROW)
            return true;
        if (rc != SQLITE_DONE)
            throw std::runtime_error(std::string("sandbox store: ") + sqlite3_errmsg(db_));
        return false;
    }
    QString text(int c) const
    {
        const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(s_, c));
        return p ? QString::fromUtf8(p, sqlite3_column_bytes(s_, c)) : QString();
    }
    qint64 num(int c) const { return sqlite3_column_int64(s_, c); }
    QByteArray blob(int c) const
    {
        const auto* p = static_cast<const char*>(sqlite3_column_blob(s_, c));
        return p ? QByteArray(p, sqlite3_column_bytes(s_, c)) : QByteArray();
    }

private:
    sqlite3* db_;
    sqlite3_stmt* s_;
};

const char* const schema = R"(
CREATE TABLE IF NOT EXISTS accounts (corp_id TEXT PRIMARY KEY, pwd_md5 TEXT NOT NULL,
  sms_balance INTEGER NOT NULL DEFAULT 0, mms_balance INTEGER NOT NULL DEFAULT 0,
  registered INTEGER NOT NULL DEFAULT 1, corp_name TEXT, link_man TEXT, tel TEXT, mobile TEXT,
  email TEXT, memo TEXT);
CREATE TABLE IF NOT EXISTS cards (card_no TEXT PRIMARY KEY, card_pwd TEXT NOT NULL,
  card_type INTEGER NOT NULL, amount INTEGER NOT NULL, used_by TEXT);
CREATE TABLE IF NOT EXISTS journal (id INTEGER PRIMARY KEY AUTOINCREMENT, at TEXT NOT NULL,
  batch INTEGER NOT NULL, transport TEXT, operation TEXT, corp_id TEXT, phone TEXT, content TEXT,
  content_len INTEGER, title TEXT, ext_code TEXT, send_time TEXT, rec_no INTEGER);
CREATE TABLE IF NOT EXISTS batches (id INTEGER PRIMARY KEY AUTOINCREMENT);
CREATE TABLE IF NOT EXISTS incoming_sms (id INTEGER PRIMARY KEY AUTOINCREMENT, corp_id TEXT NOT NULL,
  phone TEXT, content TEXT, ext_code TEXT, sp TEXT, cell TEXT, received_at TEXT, send_date TEXT);
CREATE TABLE IF NOT EXISTS incoming_mms (id INTEGER PRIMARY KEY AUTOINCREMENT, corp_id TEXT NOT NULL,
  phone TEXT, title TEXT, content BLOB, ext_code TEXT, sp TEXT, cell TEXT, received_at TEXT, send_date TEXT);
)";

const char* const accountColumns =
    "SELECT corp_id, pwd_md5, sms_balance, mms_balance, registered, corp_name, "
    "link_man, tel, mobile, email, memo FROM accounts WHERE corp_id = ?1";

} // namespace

TSandboxStore::TSandboxStore(const QString& path)
{
    if (sqlite3_open(path.toUtf8().constData(), &db_) != SQLITE_OK) {
        const std::string why = db_ ? sqlite3_errmsg(db_) : "out of memory";
        sqlite3_close(db_);
        throw std::runtime_error("sandbox store: cannot open " + path.toStdString() + ": " + why);
    }
    sqlite3_busy_timeout(db_, 5000);
    exec("PRAGMA journal_mode=WAL");
    // A commit survives the sandbox being killed; only a power cut could lose the last ones, which a
    // sandbox can afford, and without a disk flush per submission it keeps up with the engine.
    exec("PRAGMA synchronous=NORMAL");
    exec(schema);
    statements_ = std::make_unique<TSandboxStatements>(db_);
}

TSandboxStore::~TSandboxStore()
{
    statements_.reset();
    sqlite3_close(db_);
}

void TSandboxStore::exec(const char* sql)
{
    char* error = nullptr;
    if (sqlite3_exec(db_, sql, nullptr, nullptr, &error) != SQLITE_OK) {
        const std::string why = error ? error : "unknown error";
        sqlite3_free(error);
        throw std::runtime_error("sandbox store: " + why);
    }
}

void TSandboxStore::putAccount(const TSandboxAccount& a)
{
    std::lock_guard guard(lock_);
    Stmt(*statements_,
         "INSERT OR REPLACE INTO accounts VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11)")
        .bind(1, a.corpId)
        .bind(2, a.pwdMd5.toUpper())
        .bind(3, a.smsBalance)
        .bind(4, a.mmsBalance)
        .bind(5, qint64(a.registered ? 1 : 0))
        .bind(6, a.corpName)
        .bind(7, a.linkMan)
        .bind(8, a.tel)
        .bind(9, a.mobile)
        .bind(10, a.email)
        .bind(11, a.memo)
        .step();
}

std::optional<TSandboxAccount> TSandboxStore::accountLocked(const QString& corpId)
{
    Stmt s(*statements_, accountColumns);
    s.bind(1, corpId);
    if (!s.step())
        return std::nullopt;
    TSandboxAccount a;
    a.corpId = s.text(0);
    a.pwdMd5 = s.text(1);
    a.smsBalance = s.num(2);
    a.mmsBalance = s.num(3);
    a.registered = s.num(4) != 0;
    a.corpName = s.text(5);
    a.linkMan = s.text(6);
    a.tel = s.text(7);
    a.mobile = s.text(8);
    a.email = s.text(9);
    a.memo = s.text(10);
    return a;
}

std::optional<TSandboxAccount> TSandboxStore::account(const QString& corpId)
{
    std::lock_guard guard(lock_);
    return accountLocked(corpId);
}

TSandboxStore::Result TSandboxStore::checkPassword(const QString& corpId, const QString& password)
{
    return checkPasswordMd5(corpId, Md5Hex(password));
}

TSandboxStore::Result TSandboxStore::checkPasswordMd5(const QString& corpId, const QString& md5)
{
    std::lock_guard guard(lock_);
    Stmt s(*statements_, "SELECT pwd_md5 FROM accounts WHERE corp_id = ?1");
    s.bind(1, corpId);
    if (!s.step())
        return Result::UnknownAccount;
    return s.text(0).compare(md5.trimmed(), Qt::CaseInsensitive) == 0 ? Result::Ok : Result::WrongPassword;
}

TSandboxStore::Result TSandboxStore::registerAccount(const QString& corpId, const QString& pwdMd5,
                                                     const TSandboxAccount& info)
{
    std::lock_guard guard(lock_);
    const auto existing = accountLocked(corpId);
    if (existing && existing->pwdMd5.compare(pwdMd5, Qt::CaseInsensitive) != 0)
        return Result::Exists;
    if (!existing)
        Stmt(*statements_, "INSERT INTO accounts (corp_id, pwd_md5) VALUES (?1, ?2)")
            .bind(1, corpId)
            .bind(2, pwdMd5.toUpper())
            .step();
    Stmt(*statements_,
         "UPDATE accounts SET registered = 1, corp_name = ?2, link_man = ?3, tel = ?4, mobile = ?5, "
         "email = ?6, memo = ?7 WHERE corp_id = ?1")
        .bind(1, corpId)
        .bind(2, info.corpName)
        .bind(3, info.linkMan)
        .bind(4, info.tel)
        .bind(5, info.mobile)
        .bind(6, info.email)
        .bind(7, info.memo)
        .step();
    return Result::Ok;
}

TSandboxStore::Result TSandboxStore::updateRegistration(const QString& corpId, const TSandboxAccount& info)
{
    {
        std::lock_guard guard(lock_);
        if (!accountLocked(corpId))
            return Result::UnknownAccount;
    }
    const auto a = account(corpId);
    return registerAccount(corpId, a->pwdMd5, info);
}

TSandboxStore::Result TSandboxStore::unregisterAccount(const QString& corpId)
{
    std::lock_guard guard(lock_);
    const auto a = accountLocked(corpId);
    if (!a)
        return Result::UnknownAccount;
    if (!a->registered)
        return Result::NotRegistered;
    Stmt(*statements_, "UPDATE accounts SET registered = 0 WHERE corp_id = ?1").bind(1, corpId).step();
    return Result::Ok;
}

TSandboxStore::Result TSandboxStore::changePassword(const QString& corpId, const QString& newMd5)
{
    std::lock_guard guard(lock_);
    if (!accountLocked(corpId))
        return Result::UnknownAccount;
    Stmt(*statements_, "UPDATE accounts SET pwd_md5 = ?2 WHERE corp_id = ?1")
        .bind(1, corpId)
        .bind(2, newMd5.toUpper())
        .step();
    return Result::Ok;
}

void TSandboxStore::putCard(const QString& cardNo, const QString& cardPwd, int cardType, qint64 amount)
{
    std::lock_guard guard(lock_);
    Stmt(*statements_, "INSERT OR REPLACE INTO cards VALUES (?1, ?2, ?3, ?4, NULL)")
        .bind(1, cardNo)
        .bind(2, cardPwd)
        .bind(3, qint64(cardType))
        .bind(4, amount)
        .step();
}

TSandboxStore::Result TSandboxStore::useCard(const QString& corpId, const QString& cardNo,
                                             const QString& cardPwd, int cardType, qint64& amount)
{
    std::lock_guard guard(lock_);
    if (!accountLocked(corpId))
        return Result::UnknownAccount;
    Stmt s(*statements_,
           "SELECT amount FROM cards WHERE card_no = ?1 AND card_pwd = ?2 AND card_type = ?3 AND "
           "used_by IS NULL");
    s.bind(1, cardNo).bind(2, cardPwd).bind(3, qint64(cardType));
    if (!s.step())
        return Result::BadCard;
    amount = s.num(0);
    Stmt(*statements_, "UPDATE cards SET used_by = ?2 WHERE card_no = ?1")
        .bind(1, cardNo)
        .bind(2, corpId)
        .step();
    Stmt(*statements_, cardType == 1
                           ? "UPDATE accounts SET mms_balance = mms_balance + ?2 WHERE corp_id = ?1"
                           : "UPDATE accounts SET sms_balance = sms_balance + ?2 WHERE corp_id = ?1")
        .bind(1, corpId)
        .bind(2, amount)
        .step();
    return Result::Ok;
}

void TSandboxStore::setPoison(const QString& text)
{
    std::lock_guard guard(lock_);
    poison_ = text;
}

TSandboxStore::Result TSandboxStore::submit(const TSandboxSubmission& sub, qint64& batch)
{
    std::lock_guard guard(lock_);
    if (!poison_.isEmpty() && (sub.content.contains(poison_) || sub.title.contains(poison_)))
        throw TGatewayError(TGatewayError::Kind::Fault,
                            QStringLiteral("System.InvalidOperationException: cannot take the message"));
    const qint64 count = sub.phones.size();
    Stmt(*statements_, "BEGIN").step();
    try {
        // The debit is the account's check: it changes no row unless the account exists, is registered
        // and holds enough; only a refusal reads the account to tell why.
        Stmt(*statements_, sub.mms ? "UPDATE accounts SET mms_balance = mms_balance - ?2 WHERE corp_id = ?1 "
                                     "AND registered <> 0 AND mms_balance >= ?2"
                                   : "UPDATE accounts SET sms_balance = sms_balance - ?2 WHERE corp_id = ?1 "
                                     "AND registered <> 0 AND sms_balance >= ?2")
            .bind(1, sub.corpId)
            .bind(2, count)
            .step();
        if (sqlite3_changes(db_) == 0) {
            Stmt(*statements_, "ROLLBACK").step();
            const auto a = accountLocked(sub.corpId);
            return !a ? Result::UnknownAccount : !a->registered ? Result::NotRegistered : Result::NoBalance;
        }
        Stmt(*statements_, "INSERT INTO batches DEFAULT VALUES").step();
        batch = sqlite3_last_insert_rowid(db_);
        // Every phone's journal row in one statement: the phones travel as one JSON array.
        const QByteArray phones =
            QJsonDocument(QJsonArray::fromStringList(sub.phones)).toJson(QJsonDocument::Compact);
        Stmt(*statements_,
             "INSERT INTO journal (at, batch, transport, operation, corp_id, phone, content, content_len, "
             "title, "
             "ext_code, send_time, rec_no) SELECT ?1, ?2, ?3, ?4, ?5, value, ?7, ?8, ?9, ?10, ?11, ?12 "
             "FROM json_each(?6) ORDER BY key")
            .bind(1, QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")))
            .bind(2, batch)
            .bind(3, sub.transport)
            .bind(4, sub.operation)
            .bind(5, sub.corpId)
            .bind(6, phones)
            .bind(7, sub.content)
            .bind(8, sub.contentLength)
            .bind(9, sub.title)
            .bind(10, sub.extCode)
            .bind(11, sub.sendTime)
            .bind(12, qint64(sub.recNo))
            .step();
        Stmt(*statements_, "COMMIT").step();
    } catch (...) {
        if (!sqlite3_get_autocommit(db_))
            Stmt(*statements_, "ROLLBACK").step();
        throw;
    }
    return Result::Ok;
}

QList<TSandboxJournalEntry> TSandboxStore::journal(const QString& corpId)
{
    std::lock_guard guard(lock_);
    Stmt s(*statements_,
           "SELECT id, batch, transport, operation, corp_id, phone, content, content_len, title, ext_code, "
           "send_time, rec_no FROM journal WHERE ?1 = '' OR corp_id = ?1 ORDER BY id");
    s.bind(1, corpId.isNull() ? QStringLiteral("") : corpId);
    QList<TSandboxJournalEntry> out;
    while (s.step()) {
        TSandboxJournalEntry e;
        e.id = s.num(0);
        e.batch = s.num(1);
        e.transport = s.text(2);
        e.operation = s.text(3);
        e.corpId = s.text(4);
        e.phone = s.text(5);
        e.content = s.text(6);
        e.contentLength = s.num(7);
        e.title = s.text(8);
        e.extCode = s.text(9);
        e.sendTime = s.text(10);
        e.recNo = static_cast<int>(s.num(11));
        out.append(e);
    }
    return out;
}

void TSandboxStore::queueSms(const QString& corpId, const TIncomingSms& m)
{
    std::lock_guard guard(lock_);
    Stmt(*statements_,
         "INSERT INTO incoming_sms (corp_id, phone, content, ext_code, sp, cell, received_at, send_date) "
         "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)")
        .bind(1, corpId)
        .bind(2, m.phone)
        .bind(3, m.content)
        .bind(4, m.extCode)
        .bind(5, m.sp)
        .bind(6, m.cell)
        .bind(7, m.receivedAt)
        .bind(8, m.sendDate)
        .step();
}

void TSandboxStore::queueMms(const QString& corpId, const TIncomingMms& m)
{
    std::lock_guard guard(lock_);
    Stmt(*statements_,
         "INSERT INTO incoming_mms (corp_id, phone, title, content, ext_code, sp, cell, received_at, "
         "send_date) "
         "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)")
        .bind(1, corpId)
        .bind(2, m.phone)
        .bind(3, m.title)
        .bindBlob(4, m.content)
        .bind(5, m.extCode)
        .bind(6, m.sp)
        .bind(7, m.cell)
        .bind(8, m.receivedAt)
        .bind(9, m.sendDate)
        .step();
}

QList<TIncomingSms> TSandboxStore::popSms(const QString& corpId, int max)
{
    std::lock_guard guard(lock_);
    QList<TIncomingSms> out;
    QList<qint64> ids;
    {
        Stmt s(*statements_,
               "SELECT id, phone, content, ext_code, sp, cell, received_at, send_date FROM incoming_sms "
               "WHERE corp_id = ?1 ORDER BY id LIMIT ?2");
        s.bind(1, corpId).bind(2, qint64(max));
        while (s.step()) {
            ids.append(s.num(0));
            out.append(
                TIncomingSms{s.text(1), s.text(2), s.text(3), s.text(4), s.text(5), s.text(6), s.text(7)});
        }
    }
    for (qint64 id : ids)
        Stmt(*statements_, "DELETE FROM incoming_sms WHERE id = ?1").bind(1, id).step();
    return out;
}

QList<TIncomingMms> TSandboxStore::popMms(const QString& corpId, int max)
{
    std::lock_guard guard(lock_);
    QList<TIncomingMms> out;
    QList<qint64> ids;
    {
        Stmt s(
            *statements_,
            "SELECT id, phone, title, content, ext_code, sp, cell, received_at, send_date FROM incoming_mms "
            "WHERE corp_id = ?1 ORDER BY id LIMIT ?2");
        s.bind(1, corpId).bind(2, qint64(max));
        while (s.step()) {
            ids.append(s.num(0));
            TIncomingMms m;
            m.phone = s.text(1);
            m.title = s.text(2);
            m.content = s.blob(3);
            m.extCode = s.text(4);
            m.sp = s.text(5);
            m.cell = s.text(6);
            m.receivedAt = s.text(7);
            m.sendDate = s.text(8);
            out.append(m);
        }
    }
    for (qint64 id : ids)
        Stmt(*statements_, "DELETE FROM incoming_mms WHERE id = ?1").bind(1, id).step();
    return out;
}

QList<TQueuedSms> TSandboxStore::peekSms(const QString& corpId, int max)
{
    std::lock_guard guard(lock_);
    Stmt s(*statements_,
           "SELECT id, phone, content, ext_code, sp, cell, received_at, send_date FROM incoming_sms "
           "WHERE corp_id = ?1 ORDER BY id LIMIT ?2");
    s.bind(1, corpId).bind(2, qint64(max));
    QList<TQueuedSms> out;
    while (s.step()) {
        TQueuedSms q;
        q.id = s.num(0);
        q.sms = TIncomingSms{s.text(1), s.text(2), s.text(3), s.text(4), s.text(5), s.text(6), s.text(7)};
        out.append(q);
    }
    return out;
}

QList<TQueuedMms> TSandboxStore::peekMms(const QString& corpId, int max)
{
    std::lock_guard guard(lock_);
    Stmt s(*statements_,
           "SELECT id, phone, title, content, ext_code, sp, cell, received_at, send_date FROM incoming_mms "
           "WHERE corp_id = ?1 ORDER BY id LIMIT ?2");
    s.bind(1, corpId).bind(2, qint64(max));
    QList<TQueuedMms> out;
    while (s.step()) {
        TQueuedMms q;
        q.id = s.num(0);
        q.mms.phone = s.text(1);
        q.mms.title = s.text(2);
        q.mms.content = s.blob(3);
        q.mms.extCode = s.text(4);
        q.mms.sp = s.text(5);
        q.mms.cell = s.text(6);
        q.mms.receivedAt = s.text(7);
        q.mms.sendDate = s.text(8);
        out.append(q);
    }
    return out;
}

bool TSandboxStore::ackSms(const QString& corpId, qint64 id)
{
    std::lock_guard guard(lock_);
    Stmt(*statements_, "DELETE FROM incoming_sms WHERE id = ?1 AND corp_id = ?2")
        .bind(1, id)
        .bind(2, corpId)
        .step();
    return sqlite3_changes(db_) > 0;
}

bool TSandboxStore::ackMms(const QString& corpId, qint64 id)
{
    std::lock_guard guard(lock_);
    Stmt(*statements_, "DELETE FROM incoming_mms WHERE id = ?1 AND corp_id = ?2")
        .bind(1, id)
        .bind(2, corpId)
        .step();
    return sqlite3_changes(db_) > 0;
}
