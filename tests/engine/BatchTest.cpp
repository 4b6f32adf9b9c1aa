/*
 * Tests for the engine's batch building: consecutive rows with equal keys join one batch, a
 * differing key closes the open batch, and Finish returns whatever is left. The same file tests
 * how scheduled times are read from the forms a store may hold, and how phone numbers are cleaned.
 */
#include "Batch.h"
#include "QtPrinters.h"

#include <QDateTime>
#include <QLocale>
#include <gtest/gtest.h>

namespace {

// In these rows only the content and the raw delay value vary; the extension code is the same for
// every row.
struct Row
{
    qint64 id;
    const char* key; // content
    QVariant delay;
};

// Runs rows through the builder and returns "ids" of each batch in order.
QStringList batchesOf(const QList<Row>& rows)
{
    TBatchBuilder builder(KindSms);
    QStringList out;
    for (const Row& r : rows) {
        // `.value()` requires the delay to be readable, since every case here uses a readable one.
        // The extension code is fixed at "01".
        TBatchKey key{QString::fromUtf8(r.key), QStringLiteral("01"), ReadDelayDate(r.delay).value(), {}, {}};
        // Add returns the batch it closed when the key changes, and nothing while the key stays
        // the same. The phone is built from the last digit of the id.
        if (auto closed = builder.Add(r.id, QStringLiteral("1380013800") + QString::number(r.id % 10), key))
            out.append(closed->ids);
    }
    // Finish returns the batch still open, if there is one.
    if (auto last = builder.Finish())
        out.append(last->ids);
    return out;
}

TEST(Batching, RunsOfEqualKeysBecomeBatches)
{
    const QVariant at = QDateTime(QDate(2026, 3, 5), QTime(8, 7, 6));
    struct Case
    {
        const char* name;
        QList<Row> rows;
        QStringList expected;
    };
    const Case cases[] = {
        {"five equal rows",
         {{1, "A", {}}, {2, "A", {}}, {3, "A", {}}, {4, "A", {}}, {5, "A", {}}},
         {"1,2,3,4,5"}},
        {"A A B A", {{1, "A", {}}, {2, "A", {}}, {3, "B", {}}, {4, "A", {}}}, {"1,2", "3", "4"}},
        {"null and set delay split", {{1, "A", {}}, {2, "A", at}, {3, "A", at}}, {"1", "2,3"}},
        {"null equals null, empty text too", {{1, "A", {}}, {2, "A", QVariant(QString())}}, {"1,2"}},
        {"texts and times of the same moment",
         {{1, "A", QStringLiteral("2026-03-05 08:07:06")}, {2, "A", at}},
         {"1,2"}},
        {"nothing", {}, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(batchesOf(c.rows), c.expected) << c.name;
}

TEST(Batching, ScheduledTimesAreReadFromEveryStoreForm)
{
    const QDateTime at(QDate(2026, 12, 31), QTime(8, 7, 6));
    const QDateTime minute(QDate(2026, 12, 31), QTime(8, 7));
    const QDateTime midnight(QDate(2026, 12, 31), QTime(0, 0));
    struct Case
    {
        QVariant value;
        QDateTime expected;
    };
    const Case cases[] = {
        {at, at},
        {QDate(2026, 12, 31), midnight},
        {QStringLiteral("2026-12-31 08:07:06"), at},
        {QStringLiteral(" 2026-12-31 08:07:06.000 "), at},
        {QStringLiteral("2026-12-31T08:07:06"), at},
        {QStringLiteral("2026-12-31 08:07"), minute},
        {QStringLiteral("2026/12/31 08:07:06"), at},
        {QStringLiteral("2026/12/31 8:07:06"), at},
        {QStringLiteral("2026.12.31 08:07:06"), at},
        {QStringLiteral("2026-12-31"), midnight},
        {at.toUTC().toString(Qt::ISODate), at},
        // The forms of the machine's locale, a two-digit year among them.
        {QLocale::system().toString(minute, QLocale::ShortFormat), minute},
        {QLocale::system().toString(at, QLocale::LongFormat), at},
        {QLocale::system().toString(midnight.date(), QLocale::ShortFormat), midnight},
    };
    for (const Case& c : cases) {
        const std::optional<QVariant> read = ReadDelayDate(c.value);
        ASSERT_TRUE(read) << c.value.toString().toStdString();
        EXPECT_EQ(read->toDateTime(), c.expected) << c.value.toString().toStdString();
    }
    // An empty value is read as an engaged optional holding null, meaning no scheduled time. This
    // is kept apart from nullopt, which means the value is unreadable.
    for (const QVariant& none : {QVariant(), QVariant(QString()), QVariant(QStringLiteral("  "))}) {
        ASSERT_TRUE(ReadDelayDate(none));
        EXPECT_TRUE(ReadDelayDate(none)->isNull());
    }
    // What cannot be read is never taken for "at once".
    for (const QVariant& unreadable :
         {QVariant(QStringLiteral("next tuesday")), QVariant(QStringLiteral("2026-13-45 08:07:06")),
          QVariant(QStringLiteral("31/31/2026")), QVariant(2461405.5), QVariant(QDateTime()),
          QVariant(QDate())})
        EXPECT_FALSE(ReadDelayDate(unreadable)) << unreadable.toString().toStdString();
}

TEST(Batching, ClosedBatchKeepsItsOwnValues)
{
    TBatchBuilder builder(KindMms);
    const TBatchKey first{{}, QStringLiteral("9"), {}, QStringLiteral("t1"), QStringLiteral("H1")};
    const TBatchKey second{{}, QStringLiteral("9"), {}, QStringLiteral("t2"), QStringLiteral("H1")};
    // The key stays the same, so Add closes nothing.
    EXPECT_FALSE(builder.Add(7, QStringLiteral("13800138000"), first, QByteArray("one")));
    EXPECT_FALSE(builder.Add(8, QStringLiteral("13800138001"), first, QByteArray("one")));
    // The new title closes the first batch. That batch keeps t1 and "one", even though the row
    // that closed it brought t2 and "two".
    const auto closed = builder.Add(9, QStringLiteral("13800138002"), second, QByteArray("two"));
    ASSERT_TRUE(closed);
    EXPECT_EQ(closed->kind, KindMms);
    EXPECT_EQ(closed->count, 2);
    EXPECT_EQ(closed->ids, QStringLiteral("7,8"));
    EXPECT_EQ(closed->phones, QStringLiteral("13800138000,13800138001"));
    EXPECT_EQ(closed->key.title, QStringLiteral("t1"));
    EXPECT_EQ(closed->bytes, QByteArray("one"));
    const auto last = builder.Finish();
    ASSERT_TRUE(last);
    EXPECT_EQ(last->bytes, QByteArray("two"));
    // Once Finish has returned the last batch, nothing is left to return.
    EXPECT_FALSE(builder.Finish());
}

TEST(Batching, PhonesLoseBlanksAndCommas)
{
    EXPECT_EQ(CleanPhone(QStringLiteral(" 13800138000 ")), QStringLiteral("13800138000"));
    EXPECT_EQ(CleanPhone(QStringLiteral("138,0013 8000")), QStringLiteral("13800138000"));
}

} // namespace
