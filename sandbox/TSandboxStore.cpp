#include "TSandboxStore.h"

#include "TGatewayError.h"
#include "TextUtils.h"

#include <QDateTime>

#include <sqlite3.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>

namespace {

// The store's files go through a thin layer over the system's VFS that gathers the writes of a write-ahead
// log: SQLite writes each page of a commit to the log in two writes (frame header, then page), eight
// system calls for a one-phone submission; the layer keeps contiguous writes in memory and writes them
// before anything else touches the file, and at the latest with the last frame of a transaction: the
// write that completes a commit returns only once the commit is in the file. SQLite thus learns of a
// failed write while it can still drop the transaction, and what it believes written is in the file.
namespace WalGather {

// SQLite asks the system's VFS for one page per write, 64 KiB at the largest, and the VFS takes no more
// than that: it cuts the length of each system call to its low 17 bits, so that a write of 128 KiB or
// more ends short and fails as a full disk. Gathered writes go to it in pieces of the largest page.
constexpr size_t maxWrite = 64 * 1024;
// A frame of the log: a header of this size (bytes 4 to 7 the database size after a commit, zero in
// frames that do not end a transaction), then the page.
constexpr int frameHeaderSize = 24;

struct File
{
    sqlite3_file base; // the layer's methods
    sqlite3_file* real;
    std::string* pending;
    sqlite3_int64 pendingAt;
    // The last write was the header of a transaction's last frame: its page completes the commit.
    bool commitNext;
};

sqlite3_vfs* system()
{
    static sqlite3_vfs* const vfs = sqlite3_vfs_find(nullptr);
    return vfs;
}

File* of(sqlite3_file* f)
{
    return reinterpret_cast<File*>(f);
}

// Writes what is pending. Nothing is pending afterwards, written or not: the error goes back to SQLite,
// which drops the transaction these writes belong to (a transaction's writes are pending at most until
// its commit), so a failed write never stands in the way of the next one.
int write(File* f)
{
    const std::string& data = *f->pending;
    int rc = SQLITE_OK;
    for (size_t done = 0; rc == SQLITE_OK && done < data.size(); done += maxWrite) {
        const size_t size = std::min(maxWrite, data.size() - done);
        rc = f->real->pMethods->xWrite(f->real, data.data() + done, static_cast<int>(size),
                                       f->pendingAt + static_cast<sqlite3_int64>(done));
    }
    f->pending->clear();
    f->commitNext = false;
    return rc;
}

int close(sqlite3_file* file)
{
    File* f = of(file);
    const int written = write(f);
    const int rc = f->real->pMethods->xClose(f->real);
    delete f->pending;
    f->pending = nullptr;
    return written != SQLITE_OK ? written : rc;
}

int read(sqlite3_file* file, void* out, int amount, sqlite3_int64 offset)
{
    File* f = of(file);
    const int rc = write(f);
    return rc != SQLITE_OK ? rc : f->real->pMethods->xRead(f->real, out, amount, offset);
}

int writeAt(sqlite3_file* file, const void* data, int amount, sqlite3_int64 offset)
{
    File* f = of(file);
    if (!f->pending->empty() && offset != f->pendingAt + static_cast<sqlite3_int64>(f->pending->size())) {
        const bool commitNext = f->commitNext;
        const int rc = write(f);
        if (rc != SQLITE_OK)
            return rc;
        f->commitNext = commitNext;
    }
    if (f->pending->empty())
        f->pendingAt = offset;
    f->pending->append(static_cast<const char*>(data), static_cast<size_t>(amount));
    if (f->commitNext)
        return write(f);
    const auto* bytes = static_cast<const unsigned char*>(data);
    f->commitNext = amount == frameHeaderSize && (bytes[4] | bytes[5] | bytes[6] | bytes[7]) != 0;
    return SQLITE_OK;
}

// The other methods write what is pending first, then do as the system's file does.
template <auto Method, class... Args> int after(sqlite3_file* file, Args... args)
{
    File* f = of(file);
    const int rc = write(f);
    return rc != SQLITE_OK ? rc : (f->real->pMethods->*Method)(f->real, args...);
}

int sectorSize(sqlite3_file* file)
{
    return of(file)->real->pMethods->xSectorSize(of(file)->real);
}

int deviceCharacteristics(sqlite3_file* file)
{
    return of(file)->real->pMethods->xDeviceCharacteristics(of(file)->real);
}

const sqlite3_io_methods methods = {
    1,
    close,
    read,
    writeAt,
    after<&sqlite3_io_methods::xTruncate, sqlite3_int64>,
    after<&sqlite3_io_methods::xSync, int>,
    after<&sqlite3_io_methods::xFileSize, sqlite3_int64*>,
    after<&sqlite3_io_methods::xLock, int>,
    after<&sqlite3_io_methods::xUnlock, int>,
    after<&sqlite3_io_methods::xCheckReservedLock, int*>,
    after<&sqlite3_io_methods::xFileControl, int, void*>,
    sectorSize,
    deviceCharacteristics,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
};

int open(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* file, int flags, int* outFlags)
{
    // Every file but the log is the system's own, in the same memory.
    if (!(flags & SQLITE_OPEN_WAL))
        return system()->xOpen(system(), name, file, flags, outFlags);
    File* f = of(file);
    f->base.pMethods = nullptr;
    f->real = reinterpret_cast<sqlite3_file*>(f + 1);
    const int rc = system()->xOpen(system(), name, f->real, flags, outFlags);
    if (rc != SQLITE_OK)
        return rc;
    f->pending = new std::string;
    f->pendingAt = 0;
    f->commitNext = false;
    f->base.pMethods = &methods;
    return SQLITE_OK;
}

sqlite3_vfs* vfs()
{
    static sqlite3_vfs layer = [] {
        sqlite3_vfs v = *system();
        v.iVersion = 2; // without the system-call overrides of version 3
        v.szOsFile = static_cast<int>(sizeof(File)) + system()->szOsFile;
        v.pNext = nullptr;
        v.zName = "zuvo-sandbox-wal";
        v.pAppData = nullptr;
        v.xOpen = open;
        v.xDelete = [](sqlite3_vfs*, const char* n, int sync) {
            return system()->xDelete(system(), n, sync);
        };
        v.xAccess = [](sqlite3_vfs*, const char* n, int flags, int* out) {
            return system()->xAccess(system(), n, flags, out);
        };
        v.xFullPathname = [](sqlite3_vfs*, const char* n, int size, char* out) {
            return system()->xFullPathname(system(), n, size, out);
        };
        v.xDlOpen = [](sqlite3_vfs*, const char* n) { return system()->xDlOpen(system(), n); };
        v.xDlError = [](sqlite3_vfs*, int size, char* out) { system()->xDlError(system(), size, out); };
        v.xDlSym = [](sqlite3_vfs*, void* h, const char* n) { return system()->xDlSym(system(), h, n); };
        v.xDlClose = [](sqlite3_vfs*, void* h) { system()->xDlClose(system(), h); };
        v.xRandomness = [](sqlite3_vfs*, int size, char* out) {
            return system()->xRandomness(system(), size, out);
        };
        v.xSleep = [](sqlite3_vfs*, int us) { return system()->xSleep(system(), us); };
        v.xCurrentTime = [](sqlite3_vfs*, double* t) { return system()->xCurrentTime(system(), t); };
        v.xGetLastError = [](sqlite3_vfs*, int size, char* out) {
            return system()->xGetLastError(system(), size, out);
        };
        v.xCurrentTimeInt64 = [](sqlite3_vfs*, sqlite3_int64* t) {
            return system()->xCurrentTimeInt64(system(), t);
        };
        return v;
    }();
    static const int registered = sqlite3_vfs_register(&layer, 0);
    (void)registered;
    return &layer;
}

// Writes what the connection's log still holds pending after a statement (the frames of a transaction
// that is still open). Throws when the file does not take it.
void flush(sqlite3* db)
{
    sqlite3_file* log = nullptr;
    if (sqlite3_file_control(db, "main", SQLITE_FCNTL_JOURNAL_POINTER, &log) != SQLITE_OK || !log ||
        log->pMethods != &methods)
        return;
    if (write(of(log)) != SQLITE_OK)
        throw std::runtime_error("sandbox store: cannot write the log");
}

} // namespace WalGather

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
    // Found by the text's address first (the texts are literals), by the text itself when met at a new
    // address.
    sqlite3_stmt* get(const char* sql)
    {
        const auto known = byAddress_.find(sql);
        if (known != byAddress_.end() && std::strcmp(sqlite3_sql(known->second), sql) == 0)
            return known->second;
        sqlite3_stmt* s = nullptr;
        const auto found = statements_.find(std::string_view(sql));
        if (found != statements_.end()) {
            s = found->second;
        } else {
            if (sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, &s, nullptr) != SQLITE_OK)
                throw std::runtime_error(std::string("sandbox store: ") + sqlite3_errmsg(db_));
            statements_.emplace(sql, s);
        }
        byAddress_[sql] = s;
        return s;
    }

private:
    sqlite3* db_;
    std::map<std::string, sqlite3_stmt*, std::less<>> statements_;
    std::unordered_map<const char*, sqlite3_stmt*> byAddress_;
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
        WalGather::flush(db_);
        if (rc == SQLITE_ROW)
            return true;
        if (rc != SQLITE_DONE)
            throw std::runtime_error(std::string("sandbox store: ") + sqlite3_errmsg(db_));
        return false;
    }
    QString text(int c) const
    {
        const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(s_, c));
        return p ? TextFromUtf8(QByteArrayView(p, sqlite3_column_bytes(s_, c))) : QString();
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
CREATE TABLE IF NOT EXISTS calls (id INTEGER PRIMARY KEY AUTOINCREMENT, at TEXT NOT NULL,
  batch INTEGER NOT NULL, transport TEXT, operation TEXT, corp_id TEXT, phones TEXT NOT NULL, content TEXT,
  content_len INTEGER, title TEXT, ext_code TEXT, send_time TEXT, rec_no INTEGER);
CREATE TABLE IF NOT EXISTS batches (id INTEGER PRIMARY KEY AUTOINCREMENT);
CREATE TABLE IF NOT EXISTS incoming_sms (id INTEGER PRIMARY KEY AUTOINCREMENT, corp_id TEXT NOT NULL,
  phone TEXT, content TEXT, ext_code TEXT, sp TEXT, cell TEXT, received_at TEXT, send_date TEXT);
CREATE TABLE IF NOT EXISTS incoming_mms (id INTEGER PRIMARY KEY AUTOINCREMENT, corp_id TEXT NOT NULL,
  phone TEXT, title TEXT, content BLOB, ext_code TEXT, sp TEXT, cell TEXT, received_at TEXT, send_date TEXT);
)";

// The strings as a compact JSON array, in UTF-8.
QByteArray jsonArray(const QStringList& items)
{
    QByteArray out;
    qsizetype size = 2;
    for (const QString& item : items)
        size += item.size() + 3;
    out.reserve(size);
    out += '[';
    for (const QString& item : items) {
        if (out.size() > 1)
            out += ',';
        out += '"';
        for (const char c : item.toUtf8()) {
            const auto u = static_cast<unsigned char>(c);
            if (c == '"' || c == '\\') {
                out += '\\';
                out += c;
            } else if (u < 0x20) {
                static const char hex[] = "0123456789abcdef";
                out += "\\u00";
                out += hex[u >> 4];
                out += hex[u & 0xF];
            } else {
                out += c;
            }
        }
        out += '"';
    }
    out += ']';
    return out;
}

const char* const accountColumns =
    "SELECT corp_id, pwd_md5, sms_balance, mms_balance, registered, corp_name, "
    "link_man, tel, mobile, email, memo FROM accounts WHERE corp_id = ?1";

} // namespace

TSandboxStore::TSandboxStore(const QString& path)
{
    if (sqlite3_open_v2(path.toUtf8().constData(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                        WalGather::vfs()->zName) != SQLITE_OK) {
        const std::string why = db_ ? sqlite3_errmsg(db_) : "out of memory";
        sqlite3_close(db_);
        throw std::runtime_error("sandbox store: cannot open " + path.toStdString() + ": " + why);
    }
    sqlite3_busy_timeout(db_, 5000);
    // Smaller pages than the default for a new file: a one-phone submission changes four pages, each
    // written whole to the log at its commit; much smaller pages make long batches dearer. (An existing
    // file keeps its page size.)
    exec("PRAGMA page_size=2048");
    exec("PRAGMA journal_mode=WAL");
    // A commit survives the sandbox being killed; only a power cut could lose the last ones, which a
    // sandbox can afford, and without a disk flush per submission it keeps up with the engine.
    exec("PRAGMA synchronous=NORMAL");
    // The log is copied back into the file (with a disk flush) once it holds about 4 MiB.
    exec("PRAGMA wal_autocheckpoint=2000");
    // The sandbox is the file's only user: it takes the lock once and keeps it, rather than taking and
    // releasing file locks around every transaction.
    exec("PRAGMA locking_mode=EXCLUSIVE");
    exec(schema);
    migrateJournal();
    statements_ = std::make_unique<TSandboxStatements>(db_);
}

TSandboxStore::~TSandboxStore()
{
    statements_.reset();
    sqlite3_close(db_);
}

void TSandboxStore::migrateJournal()
{
    // Files of earlier sandboxes kept one journal row per phone: each becomes a call of its own phone.
    sqlite3_stmt* probe = nullptr;
    sqlite3_prepare_v2(db_, "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'journal'", -1,
                       &probe, nullptr);
    const bool old = probe && sqlite3_step(probe) == SQLITE_ROW;
    sqlite3_finalize(probe);
    if (!old)
        return;
    exec("BEGIN;"
         "INSERT INTO calls (at, batch, transport, operation, corp_id, phones, content, content_len, title, "
         "ext_code, send_time, rec_no) SELECT at, batch, transport, operation, corp_id, json_array(phone), "
         "content, content_len, title, ext_code, send_time, rec_no FROM journal ORDER BY id;"
         "DROP TABLE journal;"
         "COMMIT");
}

void TSandboxStore::exec(const char* sql)
{
    char* error = nullptr;
    const int rc = sqlite3_exec(db_, sql, nullptr, nullptr, &error);
    WalGather::flush(db_);
    if (rc != SQLITE_OK) {
        const std::string why = error ? error : "unknown error";
        sqlite3_free(error);
        throw std::runtime_error("sandbox store: " + why);
    }
}

void TSandboxStore::putAccount(const TSandboxAccount& a)
{
    std::lock_guard guard(lock_);
    passwords_.remove(a.corpId);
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
    auto known = passwords_.constFind(corpId);
    if (known == passwords_.cend()) {
        Stmt s(*statements_, "SELECT pwd_md5 FROM accounts WHERE corp_id = ?1");
        s.bind(1, corpId);
        if (!s.step())
            return Result::UnknownAccount;
        known = passwords_.insert(corpId, s.text(0));
    }
    return known->compare(md5.trimmed(), Qt::CaseInsensitive) == 0 ? Result::Ok : Result::WrongPassword;
}

TSandboxStore::Result TSandboxStore::registerAccount(const QString& corpId, const QString& pwdMd5,
                                                     const TSandboxAccount& info)
{
    std::lock_guard guard(lock_);
    passwords_.remove(corpId);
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
    passwords_.remove(corpId);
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

const QByteArray& TSandboxStore::stampNow()
{
    // Local time to the second, formatted once per second.
    const std::time_t now = std::time(nullptr);
    if (now != stampSecond_ || stampText_.isEmpty()) {
        stampSecond_ = now;
        stampText_ =
            QDateTime::fromSecsSinceEpoch(now).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toUtf8();
    }
    return stampText_;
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
        // One row per call, its phones as one JSON array: the journal lists them one by one.
        Stmt(*statements_, "INSERT INTO calls (at, batch, transport, operation, corp_id, phones, content, "
                           "content_len, title, ext_code, send_time, rec_no) VALUES (?1, ?2, ?3, ?4, ?5, ?6, "
                           "?7, ?8, ?9, ?10, ?11, ?12)")
            .bind(1, stampNow())
            .bind(2, batch)
            .bind(3, sub.transport)
            .bind(4, sub.operation)
            .bind(5, sub.corpId)
            .bind(6, jsonArray(sub.phones))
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
    // Numbered phone by phone over every account's calls, as they were received.
    Stmt s(*statements_,
           "SELECT n, batch, transport, operation, corp_id, phone, content, content_len, title, ext_code, "
           "send_time, rec_no FROM (SELECT row_number() OVER (ORDER BY c.id, p.key) AS n, c.batch, "
           "c.transport, c.operation, c.corp_id, p.value AS phone, c.content, c.content_len, c.title, "
           "c.ext_code, c.send_time, c.rec_no FROM calls AS c, json_each(c.phones) AS p) "
           "WHERE ?1 = '' OR corp_id = ?1 ORDER BY n");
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
