#include "OutcomeJournal.h"
#include "IncomingSpool.h"
#include "QtPrinters.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <csignal>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using Outcome = TOutcomeJournal::Outcome;
using Intent = TOutcomeJournal::Intent;

QList<Outcome> pendingOf(const QString& path)
{
    TOutcomeJournal journal(path);
    return journal.Ready(true);
}

QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

TEST(OutcomeJournal, PendingOutcomesSurviveAReopen)
{
    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/run/outcomes.journal");
    Outcome a{0, 1, QStringLiteral("1"), QStringLiteral("1207 with 'quotes' 中文"), QStringLiteral("1,2,3")};
    Outcome b{0, 3, QStringLiteral("2"), QStringLiteral("Fail"), QStringLiteral("9")};
    {
        TOutcomeJournal journal(path);
        ASSERT_TRUE(journal.Record(a));
        ASSERT_TRUE(journal.Record(b));
        // Handed out once it is on the disk; not done, it comes again, as a late one.
        const auto ready = journal.Ready(true);
        ASSERT_EQ(ready.size(), 2);
        EXPECT_FALSE(ready[0].late);
        EXPECT_TRUE(journal.Ready(true)[0].late);
        journal.Done({a});
    }
    TOutcomeJournal reopened(path);
    const auto pending = reopened.Ready(true);
    ASSERT_EQ(pending.size(), 1);
    EXPECT_EQ(pending[0].kind, 3);
    EXPECT_EQ(pending[0].flag, QStringLiteral("2"));
    EXPECT_EQ(pending[0].ids, QStringLiteral("9"));
    EXPECT_EQ(pending[0].status, QStringLiteral("Fail"));
    EXPECT_TRUE(pending[0].late);
    // New records never reuse the number of an earlier one.
    Outcome c{0, 1, QStringLiteral("1"), QStringLiteral("5"), QStringLiteral("10")};
    ASSERT_TRUE(reopened.Record(c));
    EXPECT_GT(c.seq, pending[0].seq);
    reopened.Done({pending[0]});
    reopened.Done({c});
    EXPECT_TRUE(reopened.Ready(true).isEmpty());
    EXPECT_TRUE(pendingOf(path).isEmpty());
}

// What a process that dies at each point of a call leaves behind, as the next start reads it.
TEST(OutcomeJournal, CallsWithoutTheirEndAreUnknownAtTheNextOpening)
{
    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/j");
    {
        TOutcomeJournal journal(path);
        Intent inFlight{0, 1, QStringLiteral("1,2")}; // the process dies during this call
        Intent answered{0, 1, QStringLiteral("3")};   // answered, outcome recorded, not applied
        Intent closed{0, 3, QStringLiteral("4")};     // ended with nothing to apply
        Intent durable{0, 3, QStringLiteral("5,6")};  // the intent flushed before its call
        ASSERT_TRUE(journal.Intend(inFlight, false));
        ASSERT_TRUE(journal.Intend(answered, false));
        ASSERT_TRUE(journal.Intend(closed, false));
        ASSERT_TRUE(journal.Intend(durable, true));
        EXPECT_LT(inFlight.seq, answered.seq);
        Outcome outcome{answered.seq, 1, QStringLiteral("1"), QStringLiteral("77"), answered.ids};
        ASSERT_TRUE(journal.Record(outcome));
        journal.Close(closed.seq);
        EXPECT_TRUE(journal.Unknown().isEmpty()); // only an earlier run's calls are unknown
    }
    TOutcomeJournal reopened(path);
    ASSERT_EQ(reopened.Unknown().size(), 2);
    EXPECT_EQ(reopened.Unknown()[0].ids, QStringLiteral("1,2"));
    EXPECT_EQ(reopened.Unknown()[1].ids, QStringLiteral("5,6"));
    EXPECT_EQ(reopened.Unknown()[1].kind, 3);
    const auto pending = reopened.Ready(true);
    ASSERT_EQ(pending.size(), 1);
    EXPECT_EQ(pending[0].ids, QStringLiteral("3"));
    // Dealt with: closed, or given an outcome of their own under their number.
    reopened.Close(reopened.Unknown()[0].seq);
    Outcome failed{reopened.Unknown()[1].seq, 3, QStringLiteral("2"), QStringLiteral("unknown"),
                   QStringLiteral("5,6")};
    ASSERT_TRUE(reopened.Record(failed));
    reopened.ClearUnknown();
    TOutcomeJournal third(path);
    EXPECT_TRUE(third.Unknown().isEmpty());
    EXPECT_EQ(third.Ready(true).size(), 2);
}

TEST(OutcomeJournal, FileStartsAfreshOnceNothingIsPending)
{
    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/j");
    qint64 largest = 0;
    {
        TOutcomeJournal journal(path);
        for (int i = 0; i < 5000; ++i) {
            Intent intent{0, 1, QString::number(i)};
            ASSERT_TRUE(journal.Intend(intent, false));
            Outcome o{intent.seq, 1, QStringLiteral("1"), QStringLiteral("12345"), intent.ids};
            ASSERT_TRUE(journal.Record(o));
            journal.Done(journal.Ready(i % 7 == 0));
            largest = std::max(largest, QFile(path).size());
        }
        journal.Done(journal.Ready(true));
    }
    EXPECT_LT(largest, 300 * 1024);
    TOutcomeJournal reopened(path);
    EXPECT_TRUE(reopened.Ready(true).isEmpty());
    EXPECT_TRUE(reopened.Unknown().isEmpty());
}

TEST(OutcomeJournal, TornRecordsAreReportedAndNeverSwallowTheNext)
{
    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/j");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // A record of an earlier version (no check), then one cut short by a crash or a full disk.
    f.write("P 1 1 1 4,5 MTIwNw==\nP 2 1 1 6");
    f.close();
    {
        TOutcomeJournal journal(path);
        EXPECT_EQ(journal.TornLines(), QList<QByteArray>{"P 2 1 1 6"});
        const auto pending = journal.Ready(true);
        ASSERT_EQ(pending.size(), 1);
        EXPECT_EQ(pending[0].status, QStringLiteral("1207"));
        // The next record starts on a line of its own.
        Outcome next{0, 1, QStringLiteral("1"), QStringLiteral("88"), QStringLiteral("7,8")};
        ASSERT_TRUE(journal.Record(next));
    }
    {
        TOutcomeJournal reopened(path);
        const auto pending = reopened.Ready(true);
        ASSERT_EQ(pending.size(), 2);
        EXPECT_EQ(pending[1].ids, QStringLiteral("7,8"));
        EXPECT_EQ(reopened.TornLines().size(), 1);
    }

    // A record whose text no longer matches its check is torn as well, not taken at its word.
    QByteArray data = readAll(path);
    data.replace("7,8", "7,9");
    {
        QFile out(path);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(data);
    }
    TOutcomeJournal damaged(path);
    EXPECT_EQ(damaged.Ready(true).size(), 1);
    ASSERT_EQ(damaged.TornLines().size(), 2);
    EXPECT_TRUE(damaged.TornLines()[1].contains("7,9"));
}

TEST(OutcomeJournal, AFullDiskIsSeenBeforeARecordIsNeeded)
{
    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/j");
    TOutcomeJournal journal(path);
    EXPECT_TRUE(journal.Writable());
    // The file the journal holds open is replaced under it by one that takes nothing.
    ASSERT_TRUE(QFile::remove(path));
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/full"), path));
    EXPECT_FALSE(journal.Writable());
    Intent intent{0, 1, QStringLiteral("1")};
    EXPECT_FALSE(journal.Intend(intent, false));
    Outcome o{0, 1, QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("1")};
    EXPECT_FALSE(journal.Record(o));
    EXPECT_TRUE(journal.Ready(true).isEmpty());
    ASSERT_TRUE(QFile::remove(path));
    EXPECT_TRUE(journal.Writable());
}

TEST(IncomingSpool, KeepsRowsWithBytesUntilEmptied)
{
    QTemporaryDir dir;
    const TIncomingSpool spool(dir.path() + QStringLiteral("/run/sms.spool"));
    EXPECT_TRUE(spool.Load().isEmpty());
    const QList<TIncomingRow> rows{{{QStringLiteral("Phone"), QStringLiteral("13800138000")},
                                    {QStringLiteral("bContent"), QByteArray("\0\1", 2)}},
                                   {{QStringLiteral("iLen"), 5}}};
    ASSERT_TRUE(spool.Save(rows));
    EXPECT_EQ(TIncomingSpool(spool.Path()).Load(), rows);
    EXPECT_EQ(QFile::permissions(spool.Path()) & ~(QFileDevice::ReadUser | QFileDevice::WriteUser),
              QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    ASSERT_TRUE(spool.Save({}));
    EXPECT_FALSE(QFile::exists(spool.Path()));
    // A damaged file reads as empty rather than as garbage rows.
    QFile f(spool.Path());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("garbage");
    f.close();
    EXPECT_TRUE(spool.Load().isEmpty());
}

TEST(IncomingSpool, RoomForAReceiveIsCheckedWithoutKeepingIt)
{
    QTemporaryDir dir;
    ASSERT_TRUE(QDir().mkpath(dir.path() + QStringLiteral("/run")));
    const TIncomingSpool spool(dir.path() + QStringLiteral("/run/sms.spool"));
    EXPECT_TRUE(spool.CanWrite());
    EXPECT_EQ(QFileInfo(spool.TemporaryPath()).size(), 0);
    // A process that may not grow a file beyond 16 KiB sees no room, as on a full file system.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{16 * 1024, 16 * 1024};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        ::_exit(spool.CanWrite() ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
}

} // namespace
