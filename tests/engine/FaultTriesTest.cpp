#include "FaultTries.h"
#include "FailureEpisode.h"

#include <gtest/gtest.h>

namespace {

// One event of the gateway: a batch answered with a fault, or another batch accepted.
struct Event
{
    char what; // 'f' fault, 'a' accepted
    const char* ids;
};

// Runs events through a tracker with `limit` and returns the counted tries after each fault ("-" for an
// acceptance), "x" where the batch ran out of tries.
std::string triesOf(int limit, const std::vector<Event>& events)
{
    TFaultTries tries(limit);
    std::string out;
    for (const Event& e : events) {
        const QString ids = QString::fromLatin1(e.ids);
        if (e.what == 'a') {
            tries.Accepted(1, ids);
            out += '-';
            continue;
        }
        const int n = tries.Faulted(1, ids);
        out += tries.Exhausted(n) ? std::string("x") : std::to_string(n);
    }
    return out;
}

TEST(FaultTries, CountOnlyWhileOtherBatchesAreAccepted)
{
    struct Case
    {
        const char* name;
        int limit;
        std::vector<Event> events;
        std::string expected;
    };
    const Case cases[] = {
        {"an outage: every batch faults, none is accepted",
         3,
         {{'f', "1"}, {'f', "2"}, {'f', "1"}, {'f', "2"}, {'f', "1"}, {'f', "2"}, {'f', "1"}},
         "0000000"},
        {"an outage after acceptances: only its first fault counts",
         3,
         {{'a', "9"}, {'f', "1"}, {'f', "2"}, {'f', "3"}, {'f', "1"}, {'f', "2"}, {'f', "3"}},
         "-100100"},
        {"a poison batch among accepted ones",
         3,
         {{'a', "9"}, {'f', "1"}, {'a', "2"}, {'f', "1"}, {'a', "3"}, {'f', "1"}},
         "-1-2-x"},
        {"faults in a row between two acceptances count once",
         3,
         {{'a', "9"}, {'f', "1"}, {'f', "1"}, {'a', "2"}, {'f', "1"}, {'f', "1"}},
         "-11-22"},
        {"a row that joined the batch shares its tries",
         2,
         {{'a', "9"}, {'f', "1,2"}, {'a', "3"}, {'f', "1,2,4"}},
         "-1-x"},
        {"an accepted batch starts afresh", 2, {{'a', "9"}, {'f', "1"}, {'a', "1"}, {'f', "1"}}, "-1-1"},
        {"the batch's rows are forgotten once its tries ran out",
         2,
         {{'a', "9"}, {'f', "1"}, {'a', "2"}, {'f', "1"}, {'f', "1"}},
         "-1-x0"},
        {"a limit of one fails at the first counted fault", 1, {{'f', "1"}, {'a', "2"}, {'f', "1"}}, "0-x"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(triesOf(c.limit, c.events), c.expected) << c.name;
}

TEST(FaultTries, KindsAreCountedApart)
{
    TFaultTries tries(2);
    tries.Accepted(1, QStringLiteral("6"));
    EXPECT_EQ(tries.Faulted(1, QStringLiteral("5")), 1);
    tries.Accepted(1, QStringLiteral("7"));
    // MMS row 5 is another row than SMS row 5.
    EXPECT_EQ(tries.Faulted(3, QStringLiteral("5")), 1);
    EXPECT_EQ(tries.Faulted(1, QStringLiteral("5")), 2);
}

} // namespace

// A failure that lasts: its first failure logged whole, then counts no closer than the interval.
TEST(FailureEpisodeTest, BeginsCountsAndEnds)
{
    using R = TFailureEpisode::Report;
    TFailureEpisode always(0);
    EXPECT_EQ(always.End(), 0);
    EXPECT_EQ(always.Failed(), R::Begin);
    EXPECT_EQ(always.Failed(), R::Count);
    EXPECT_EQ(always.Counted(), 1);
    EXPECT_EQ(always.Failed(), R::Count);
    EXPECT_EQ(always.End(), 3);
    EXPECT_FALSE(always.Going());
    EXPECT_EQ(always.Failed(), R::Begin); // a new episode

    TFailureEpisode rarely(3600 * 1000);
    EXPECT_EQ(rarely.Failed(), R::Begin);
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(rarely.Failed(), R::None);
    EXPECT_TRUE(rarely.Going());
    EXPECT_EQ(rarely.End(), 101);
}
