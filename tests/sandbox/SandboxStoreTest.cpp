// The sandbox's store on a real SQLite file: logins, balances, the journal, the queues, cards.
#include "QtPrinters.h"
#include "TGatewayError.h"
#include "TSandboxStore.h"
#include "TextUtils.h"

#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <memory>
#include <stdexcept>

#include <sys/resource.h>

namespace {

// The process's file size limit, lowered for a scope: a write past it fails (EFBIG), as on a full disk.
// SIGXFSZ, which would end the process instead, is ignored meanwhile.
class FileSizeLimit
{
public:
    // The signal is ignored before the limit is lowered, so no write in between can meet the lower
    // limit while SIGXFSZ still ends the process. Only the soft limit (rlim_cur) changes; the hard
    // limit stays as found, so the destructor can raise the soft limit back.
    explicit FileSizeLimit(qint64 bytes)
    {
        struct sigaction ignore = {};
        ignore.sa_handler = SIG_IGN;
        sigaction(SIGXFSZ, &ignore, &savedAction_);
        getrlimit(RLIMIT_FSIZE, &saved_);
        rlimit lowered = saved_;
        lowered.rlim_cur = static_cast<rlim_t>(bytes);
        setrlimit(RLIMIT_FSIZE, &lowered);
    }
    // Restores in the reverse order: the limit goes back up first, and only then may SIGXFSZ end
    // the process again.
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &saved_);
        sigaction(SIGXFSZ, &savedAction_, nullptr);
    }
    // Not copyable, so one destructor restores the saved limit and signal action, and does so
    // once.
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    // The limit as found, soft and hard values both, written back unchanged by the destructor.
    rlimit saved_ = {};
    struct sigaction savedAction_ = {};
};

// Only phone and content are set; every other field of the message keeps its default.
TIncomingSms incoming(const char* phone, const char* content)
{
    TIncomingSms m;
    m.phone = QString::fromLatin1(phone);
    m.content = QString::fromLatin1(content);
    return m;
}

} // namespace

class SandboxStore : public ::testing::Test
{
protected:
    // Every test starts from account A1 with password "pw" stored as its MD5 hex, 3 SMS and 1 MMS
    // units. The tests count from these: two phones leave 1 SMS unit, three leave 0.
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // The store must exist before the account can be put.
        reopen();
        TSandboxAccount a;
        a.corpId = QStringLiteral("A1");
        a.pwdMd5 = Md5Hex(QStringLiteral("pw"));
        a.smsBalance = 3;
        a.mmsBalance = 1;
        store->putAccount(a);
    }
    // The old store is destroyed before the new one opens the same file. A test calls this to show
    // that what it wrote survived on disk and not only in the open store.
    void reopen()
    {
        store.reset();
        store = std::make_unique<TSandboxStore>(dir.filePath(QStringLiteral("s.db")));
    }

    // Each phone costs one SMS unit of A1. The content holds a quote and angle brackets, and the
    // journal must return them unchanged. The fixed sendTime and recNo let tests compare journal
    // fields.
    TSandboxSubmission sms(const QStringList& phones) const
    {
        TSandboxSubmission s;
        s.transport = QStringLiteral("test");
        s.operation = QStringLiteral("SendSms");
        s.corpId = QStringLiteral("A1");
        s.phones = phones;
        s.content = QStringLiteral("it's <fine>");
        s.sendTime = QStringLiteral("2026-01-02");
        s.recNo = 9;
        return s;
    }

    QTemporaryDir dir;
    // Declared after dir, so it is destroyed first and the database is closed before the temporary
    // folder is removed.
    std::unique_ptr<TSandboxStore> store;
};

TEST_F(SandboxStore, LoginsInBothForms)
{
    using R = TSandboxStore::Result;
    EXPECT_EQ(store->checkPassword(QStringLiteral("A1"), QStringLiteral("pw")), R::Ok);
    // A digest given in lower-case hex is accepted.
    EXPECT_EQ(store->checkPasswordMd5(QStringLiteral("A1"), Md5Hex(QStringLiteral("pw")).toLower()), R::Ok);
    // Passwords are compared with case: "PW" is not "pw".
    EXPECT_EQ(store->checkPassword(QStringLiteral("A1"), QStringLiteral("PW")), R::WrongPassword);
    EXPECT_EQ(store->checkPassword(QStringLiteral("nobody"), QStringLiteral("pw")), R::UnknownAccount);
    // An id carrying quote syntax is looked up as plain text and matches no account.
    EXPECT_EQ(store->checkPassword(QStringLiteral("A1' OR '1'='1"), QStringLiteral("pw")), R::UnknownAccount);

    // A login made once sees every later change of the password.
    store->changePassword(QStringLiteral("A1"), Md5Hex(QStringLiteral("new")));
    EXPECT_EQ(store->checkPassword(QStringLiteral("A1"), QStringLiteral("pw")), R::WrongPassword);
    EXPECT_EQ(store->checkPassword(QStringLiteral("A1"), QStringLiteral("new")), R::Ok);
    // A copy of the stored account, given a new hash and put back, replaces the record as a whole.
    TSandboxAccount again = *store->account(QStringLiteral("A1"));
    again.pwdMd5 = Md5Hex(QStringLiteral("third"));
    store->putAccount(again);
    EXPECT_EQ(store->checkPassword(QStringLiteral("A1"), QStringLiteral("new")), R::WrongPassword);
    EXPECT_EQ(store->checkPassword(QStringLiteral("A1"), QStringLiteral("third")), R::Ok);
    // "nobody" had no account, so registration creates one with this hash and otherwise default
    // fields.
    EXPECT_EQ(
        store->registerAccount(QStringLiteral("nobody"), Md5Hex(QStringLiteral("x")), TSandboxAccount()),
        R::Ok);
    EXPECT_EQ(store->checkPassword(QStringLiteral("nobody"), QStringLiteral("x")), R::Ok);
}

TEST_F(SandboxStore, SubmissionsDebitAndJournalEveryPhone)
{
    qint64 first = 0, second = 0;
    // Two phones cost 2 of the 3 units, leaving 1.
    ASSERT_EQ(store->submit(sms({QStringLiteral("13800000001"), QStringLiteral("13800000002")}), first),
              TSandboxStore::Result::Ok);
    // Two more phones need 2 units with 1 left: refused, and nothing is journaled, so the journal
    // ends with 2 + 1 = 3 entries.
    EXPECT_EQ(store->submit(sms({QStringLiteral("1"), QStringLiteral("2")}), second),
              TSandboxStore::Result::NoBalance);
    // One phone takes the last unit, leaving 0.
    ASSERT_EQ(store->submit(sms({QStringLiteral("13800000003")}), second), TSandboxStore::Result::Ok);
    EXPECT_GT(second, first);
    reopen(); // everything is on disk
    EXPECT_EQ(store->account(QStringLiteral("A1"))->smsBalance, 0);
    // Entries come in the order they were written: j[0] and j[1] are the first batch, j[2] the
    // second.
    const auto j = store->journal(QStringLiteral("A1"));
    ASSERT_EQ(j.size(), 3);
    EXPECT_EQ(j[1].phone, QStringLiteral("13800000002"));
    EXPECT_EQ(j[1].batch, first);
    EXPECT_EQ(j[1].content, QStringLiteral("it's <fine>"));
    EXPECT_EQ(j[1].sendTime, QStringLiteral("2026-01-02"));
    EXPECT_EQ(j[1].recNo, 9);
    // Without an account id the journal holds the entries of every account.
    EXPECT_EQ(store->journal().size(), 3);
    EXPECT_TRUE(store->journal(QStringLiteral("other")).isEmpty());

    // The account stays, marked unregistered. Its 1 MMS unit would cover one phone, so only the
    // registration refuses the MMS.
    store->unregisterAccount(QStringLiteral("A1"));
    TSandboxSubmission mms = sms({QStringLiteral("13800000004")});
    mms.mms = true;
    EXPECT_EQ(store->submit(mms, first), TSandboxStore::Result::NotRegistered);
}

// The store gathers the writes of a transaction, but a submission is in the file's log when the call
// returns: a sandbox killed after answering has kept it.
TEST_F(SandboxStore, ASubmissionIsInTheFileWhenTheCallReturns)
{
    // SQLite keeps its write-ahead log beside the database under the name with "-wal" appended.
    // Before the first write the log may not exist, and its size reads as 0.
    const QString log = dir.filePath(QStringLiteral("s.db-wal"));
    // Three rounds, so a store that writes its log only now and then would fail at least one.
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const qint64 before = QFileInfo(log).size();
        qint64 batch = 0;
        ASSERT_EQ(store->submit(sms({QStringLiteral("13800000001")}), batch), TSandboxStore::Result::Ok);
        EXPECT_GT(QFileInfo(log).size(), before);
    }
}

// A write that the file refuses fails its own submission and nothing after it. Here the file size limit
// refuses the log frames of a long message (300 KB); the submissions after it are taken and kept, and so
// is the long message once the file may grow again.
TEST_F(SandboxStore, ARefusedWriteFailsOnlyItsOwnSubmission)
{
    using R = TSandboxStore::Result;
    // 100 units, so balance never refuses here. The counts that follow are 100 − 1 − 2 = 97, then
    // 97 − 1 = 96.
    TSandboxAccount a = *store->account(QStringLiteral("A1"));
    a.smsBalance = 100;
    store->putAccount(a);
    qint64 batch = 0;
    ASSERT_EQ(store->submit(sms({QStringLiteral("13800000001")}), batch), R::Ok);
    TSandboxSubmission longer = sms({QStringLiteral("13800000002")});
    // 100000 copies of one character outside Latin-1.
    longer.content = QString(100000, QChar(0x4E2D));
    {
        // The limit applies to each file on its own. 64 KB above the larger of the two leaves room
        // for a short submission's log frames but not for the long message's.
        const qint64 largest = std::max(QFileInfo(dir.filePath(QStringLiteral("s.db"))).size(),
                                        QFileInfo(dir.filePath(QStringLiteral("s.db-wal"))).size());
        FileSizeLimit limit(largest + 64 * 1024);
        // Two rounds show the store takes submissions again after each refusal, not only after the
        // first.
        for (int i = 0; i < 2; ++i) {
            SCOPED_TRACE(i);
            // The refused write comes out as a thrown std::runtime_error, not as a Result.
            EXPECT_THROW(store->submit(longer, batch), std::runtime_error);
            EXPECT_EQ(store->submit(sms({QStringLiteral("13800000003")}), batch), R::Ok);
        }
        // 100 − 1 for the first submission − 2 for the loop's short ones: the refused ones debited
        // nothing.
        EXPECT_EQ(store->account(QStringLiteral("A1"))->smsBalance, 97);
        EXPECT_EQ(store->journal().size(), 3);
    }
    // The limit is restored here, and the same long submission is taken.
    EXPECT_EQ(store->submit(longer, batch), R::Ok);
    reopen();
    const auto j = store->journal();
    ASSERT_EQ(j.size(), 4);
    // The two short submissions from the loop come before the long one, which was only taken at
    // the end.
    const char* const phones[] = {"13800000001", "13800000003", "13800000003", "13800000002"};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(j[i].phone, QLatin1String(phones[i]));
    // Compared inside EXPECT_TRUE, so a failure does not print two 100000-character values.
    EXPECT_TRUE(j[3].content == longer.content);
    // 97 − 1 for the long message.
    EXPECT_EQ(store->account(QStringLiteral("A1"))->smsBalance, 96);
}

TEST_F(SandboxStore, ABatchJournalsEveryPhoneInItsOrderWithTheSameFields)
{
    QStringList phones;
    // "139" followed by 499 − i padded to 8 digits: i = 0 gives "13900000499" and i = 499 gives
    // "13900000000". The numbers descend, so the journal must keep submission order and not sort
    // them.
    for (int i = 0; i < 500; ++i)
        phones << QStringLiteral("139%1").arg(499 - i, 8, 10, QLatin1Char('0'));
    // The store takes any text as a number; the endpoints check them.
    phones[7] = QStringLiteral("1\"2\\3,中'");
    // Control characters, DEL and a character outside the Basic Multilingual Plane, which is a
    // surrogate pair in QString.
    phones[8] = QStringLiteral("\x01\t\n/\u007f😀");
    TSandboxAccount a = *store->account(QStringLiteral("A1"));
    // 600 − 500 phones leaves the 100 checked at the end.
    a.smsBalance = 600;
    store->putAccount(a);
    TSandboxSubmission s = sms(phones);
    s.extCode = QStringLiteral("01");
    s.title = QStringLiteral("t");
    // The content has 11 characters. The journal must return 12, so the length is stored as given
    // and not counted.
    s.contentLength = 12;
    qint64 batch = 0;
    ASSERT_EQ(store->submit(s, batch), TSandboxStore::Result::Ok);
    const auto j = store->journal();
    ASSERT_EQ(j.size(), 500);
    for (int i = 0; i < 500; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(j[i].phone, phones[i]);
        EXPECT_EQ(j[i].batch, batch);
        EXPECT_EQ(j[i].transport, QStringLiteral("test"));
        EXPECT_EQ(j[i].operation, QStringLiteral("SendSms"));
        EXPECT_EQ(j[i].corpId, QStringLiteral("A1"));
        EXPECT_EQ(j[i].content, QStringLiteral("it's <fine>"));
        EXPECT_EQ(j[i].contentLength, 12);
        EXPECT_EQ(j[i].title, QStringLiteral("t"));
        EXPECT_EQ(j[i].extCode, QStringLiteral("01"));
        EXPECT_EQ(j[i].sendTime, QStringLiteral("2026-01-02"));
        EXPECT_EQ(j[i].recNo, 9);
    }
    EXPECT_EQ(store->account(QStringLiteral("A1"))->smsBalance, 100);
}

// A refused submission changes nothing, and the store takes the next one.
TEST_F(SandboxStore, RefusedSubmissionsLeaveBalancesAndJournalAlone)
{
    using R = TSandboxStore::Result;
    TSandboxAccount off;
    off.corpId = QStringLiteral("OFF");
    off.pwdMd5 = Md5Hex(QStringLiteral("pw"));
    off.smsBalance = 5;
    off.registered = false;
    store->putAccount(off);
    // From here, a submission whose content contains "poison" makes submit throw TGatewayError, as
    // the "a fault" case shows.
    store->setPoison(QStringLiteral("poison"));
    struct Case
    {
        const char* name;
        const char* corp;
        int phones;
        const char* content;
        R result;
    };
    // "Short by one" sends 4 phones against A1's 3 units. OFF has 5 units, so registration alone
    // refuses it.
    const Case cases[] = {
        {"unknown account", "nobody", 1, "x", R::UnknownAccount},
        {"not registered", "OFF", 1, "x", R::NotRegistered},
        {"balance short by one", "A1", 4, "x", R::NoBalance},
        {"a fault", "A1", 1, "a poison pill", R::Ok},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TSandboxSubmission s = sms(QStringList(c.phones, QStringLiteral("13800000001")));
        s.corpId = QString::fromLatin1(c.corp);
        s.content = QString::fromLatin1(c.content);
        qint64 batch = 0;
        // In this table R::Ok means the submission must throw, not return.
        if (c.result == R::Ok)
            EXPECT_THROW(store->submit(s, batch), TGatewayError);
        else
            EXPECT_EQ(store->submit(s, batch), c.result);
        // After every case, the throwing one included, both balances and the empty journal show
        // nothing was written.
        EXPECT_EQ(store->account(QStringLiteral("A1"))->smsBalance, 3);
        EXPECT_EQ(store->account(QStringLiteral("OFF"))->smsBalance, 5);
        EXPECT_TRUE(store->journal().isEmpty());
    }
    qint64 batch = 0;
    // Three phones use exactly the 3 units, so the store still takes submissions after the
    // refusals and the throw.
    EXPECT_EQ(store->submit(sms(QStringList(3, QStringLiteral("13800000001"))), batch), R::Ok);
    EXPECT_EQ(store->account(QStringLiteral("A1"))->smsBalance, 0);
    EXPECT_EQ(store->journal().size(), 3);
}

TEST_F(SandboxStore, QueuesPopOldestFirstPerAccount)
{
    // A1's SMS queue gets "a" then "c", B1's gets "b". The MMS goes to a queue of its own.
    store->queueSms(QStringLiteral("A1"), incoming("1", "a"));
    store->queueSms(QStringLiteral("B1"), incoming("2", "b"));
    store->queueSms(QStringLiteral("A1"), incoming("3", "c"));
    TIncomingMms m;
    m.phone = QStringLiteral("4");
    // The size is given explicitly because the literal starts with a NUL byte.
    m.content = QByteArray("\x00\xff", 2);
    store->queueMms(QStringLiteral("A1"), m);

    // A limit of 1 returns only the oldest message, "a".
    const auto first = store->popSms(QStringLiteral("A1"), 1);
    ASSERT_EQ(first.size(), 1);
    EXPECT_EQ(first[0].content, QStringLiteral("a"));
    // The pop removed "a", so the remaining "c" comes out and the queue is then empty.
    EXPECT_EQ(store->popSms(QStringLiteral("A1"), 10).size(), 1);
    EXPECT_TRUE(store->popSms(QStringLiteral("A1"), 10).isEmpty());
    // B1's message is untouched by A1's pops.
    EXPECT_EQ(store->popSms(QStringLiteral("B1"), 10).size(), 1);
    const auto mms = store->popMms(QStringLiteral("A1"), 10);
    ASSERT_EQ(mms.size(), 1);
    // The bytes survive the store unchanged, the NUL included.
    EXPECT_EQ(mms[0].content, QByteArray("\x00\xff", 2));
}

TEST_F(SandboxStore, CardsRegistrationAndPasswords)
{
    using R = TSandboxStore::Result;
    // The third value must match the one given to useCard: 1 instead of 0 is refused. 50 is the
    // amount the card credits.
    store->putCard(QStringLiteral("C1"), QStringLiteral("x"), 0, 50);
    qint64 amount = 0;
    EXPECT_EQ(store->useCard(QStringLiteral("A1"), QStringLiteral("C1"), QStringLiteral("x"), 1, amount),
              R::BadCard);
    EXPECT_EQ(store->useCard(QStringLiteral("A1"), QStringLiteral("C1"), QStringLiteral("y"), 0, amount),
              R::BadCard);
    // Id, password and value all match: 50 is credited to the SMS balance, 3 + 50 = 53.
    EXPECT_EQ(store->useCard(QStringLiteral("A1"), QStringLiteral("C1"), QStringLiteral("x"), 0, amount),
              R::Ok);
    EXPECT_EQ(amount, 50);
    // A card can be used once. The second use is refused and credits nothing.
    EXPECT_EQ(store->useCard(QStringLiteral("A1"), QStringLiteral("C1"), QStringLiteral("x"), 0, amount),
              R::BadCard);
    EXPECT_EQ(store->account(QStringLiteral("A1"))->smsBalance, 53);

    TSandboxAccount info;
    info.corpName = QStringLiteral("公司");
    // An existing id is not registered again, whatever the hash.
    EXPECT_EQ(store->registerAccount(QStringLiteral("A1"), Md5Hex(QStringLiteral("other")), info), R::Exists);
    EXPECT_EQ(store->registerAccount(QStringLiteral("N1"), Md5Hex(QStringLiteral("n")), info), R::Ok);
    // Fields of the info other than id and hash, such as the name, are stored.
    EXPECT_EQ(store->account(QStringLiteral("N1"))->corpName, QStringLiteral("公司"));
    EXPECT_EQ(store->changePassword(QStringLiteral("N1"), Md5Hex(QStringLiteral("m"))), R::Ok);
    EXPECT_EQ(store->checkPassword(QStringLiteral("N1"), QStringLiteral("m")), R::Ok);
    EXPECT_EQ(store->unregisterAccount(QStringLiteral("N1")), R::Ok);
    // A second unregister finds the account already unregistered.
    EXPECT_EQ(store->unregisterAccount(QStringLiteral("N1")), R::NotRegistered);
}
