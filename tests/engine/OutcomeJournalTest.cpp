#include "OutcomeJournal.h"
#include "IncomingSpool.h"
#include "QtPrinters.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

TEST(OutcomeJournal, PendingOutcomesSurviveAReopen)
{
    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/run/outcomes.journal");
    TOutcomeJournal::Outcome a{0, 1, QStringLiteral("1"), QStringLiteral("1207 with 'quotes' 中文"),
                               QStringLiteral("1,2,3")};
    TOutcomeJournal::Outcome b{0, 3, QStringLiteral("2"), QStringLiteral("Fail"), QStringLiteral("9")};
    {
        TOutcomeJournal journal(path);
        ASSERT_TRUE(journal.Record(a));
        ASSERT_TRUE(journal.Record(b));
        journal.Done(a);
    }
    TOutcomeJournal reopened(path);
    const auto pending = reopened.Pending();
    ASSERT_EQ(pending.size(), 1);
    EXPECT_EQ(pending[0].kind, 3);
    EXPECT_EQ(pending[0].flag, QStringLiteral("2"));
    EXPECT_EQ(pending[0].ids, QStringLiteral("9"));
    EXPECT_EQ(pending[0].status, QStringLiteral("Fail"));
    // New outcomes never reuse the number of a pending one.
    TOutcomeJournal::Outcome c{0, 1, QStringLiteral("1"), QStringLiteral("5"), QStringLiteral("10")};
    ASSERT_TRUE(reopened.Record(c));
    EXPECT_GT(c.seq, pending[0].seq);
    reopened.Done(pending[0]);
    reopened.Done(c);
    EXPECT_TRUE(reopened.Pending().isEmpty());
    EXPECT_TRUE(TOutcomeJournal(path).Pending().isEmpty());
}

TEST(OutcomeJournal, FileStartsAfreshOnceNothingIsPending)
{
    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/j");
    TOutcomeJournal journal(path);
    for (int i = 0; i < 2000; ++i) {
        TOutcomeJournal::Outcome o{0, 1, QStringLiteral("1"), QStringLiteral("12345"), QString::number(i)};
        ASSERT_TRUE(journal.Record(o));
        journal.Done(o);
    }
    EXPECT_LT(QFile(path).size(), 64 * 1024 + 100);
    EXPECT_TRUE(TOutcomeJournal(path).Pending().isEmpty());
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
        ASSERT_EQ(journal.Pending().size(), 1);
        EXPECT_EQ(journal.Pending()[0].status, QStringLiteral("1207"));
        // The next record starts on a line of its own.
        TOutcomeJournal::Outcome next{0, 1, QStringLiteral("1"), QStringLiteral("88"), QStringLiteral("7,8")};
        ASSERT_TRUE(journal.Record(next));
    }
    TOutcomeJournal reopened(path);
    const auto pending = reopened.Pending();
    ASSERT_EQ(pending.size(), 2);
    EXPECT_EQ(pending[1].ids, QStringLiteral("7,8"));
    EXPECT_EQ(reopened.TornLines().size(), 1);

    // A record whose text no longer matches its check is torn as well, not taken at its word.
    QByteArray data;
    {
        QFile in(path);
        ASSERT_TRUE(in.open(QIODevice::ReadOnly));
        data = in.readAll();
    }
    data.replace("7,8", "7,9");
    {
        QFile out(path);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(data);
    }
    TOutcomeJournal damaged(path);
    EXPECT_EQ(damaged.Pending().size(), 1);
    ASSERT_EQ(damaged.TornLines().size(), 2);
    EXPECT_TRUE(damaged.TornLines()[1].contains("7,9"));
}

TEST(OutcomeJournal, AFullDiskIsSeenBeforeARecordIsNeeded)
{
    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/j");
    TOutcomeJournal journal(path);
    EXPECT_TRUE(journal.Writable());
    ASSERT_TRUE(QFile::remove(path));
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/full"), path));
    EXPECT_FALSE(journal.Writable());
    TOutcomeJournal::Outcome o{0, 1, QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("1")};
    EXPECT_FALSE(journal.Record(o));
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

} // namespace
