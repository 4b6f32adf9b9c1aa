// The figures the worker feeds while it sends against the sandbox: every way a row can end is counted
// once, under its reason, on each transport; the gateway's failures by class.
#include "EngineFixture.h"
#include "EngineStateFile.h"

#include <gtest/gtest.h>

namespace {

class EngineFiguresTest : public EngineFixture, public ::testing::WithParamInterface<const char*>
{
protected:
    // One figure summed over the samples whose labels include `labels`; 0 when none.
    double figure(const char* name, const QJsonObject& labels = {}) const
    {
        TEngineState state;
        state.metrics = metrics.ToJson();
        return state.Value(QString::fromLatin1(name), labels).value_or(0);
    }
    static QJsonObject failedBy(const char* reason)
    {
        return {{QStringLiteral("kind"), QStringLiteral("sms")},
                {QStringLiteral("reason"), QString::fromLatin1(reason)}};
    }
    static QJsonObject errorClass(const char* c)
    {
        return {{QStringLiteral("class"), QString::fromLatin1(c)}};
    }
    // Inserts a row and waits until the worker has dealt with it.
    void sendOne(const QString& content)
    {
        insertSms(QStringLiteral("13800000099"), content);
        ASSERT_TRUE(waitFor([&] { return waiting() == 0; }))
            << logLines().join(QLatin1Char('\n')).toStdString();
    }
};

TEST_P(EngineFiguresTest, EveryEndOfARowIsCountedUnderItsReason)
{
    // GetParam() is the transport name, so each setting below is tried once per transport.
    // FaultTries=1 ends a row after its first fault, and UnknownOutcome=fail ends an unreadable
    // answer as a failed row instead of leaving it open.
    configure(QString::fromLatin1(GetParam()),
              {QStringLiteral("FaultTries=1"), QStringLiteral("UnknownOutcome=fail"),
               QStringLiteral("CanRev=0"), QStringLiteral("CanRevMMS=0")});
    // configure reports problems with ASSERT and FAIL, which only leave configure itself, so the
    // test has to check here and stop.
    if (HasFatalFailure())
        return;
    // Every row whose content is POISON is expected to end under fault_tries, and so does the one
    // gateway error of class fault.
    sandbox->admin(QStringLiteral("/admin/poison"), {{QStringLiteral("text"), QStringLiteral("POISON")}});
    insertSms(QStringLiteral("13800000001"), QStringLiteral("good one"));
    insertSms(QStringLiteral("not a phone"), QStringLiteral("invalid"));
    // "someday" is not a date, so this row is expected to fail as unreadable_schedule without ever
    // reaching the gateway.
    insertSms(QStringLiteral("13800000002"), QStringLiteral("some day"), QStringLiteral("someday"));
    insertSms(QStringLiteral("13800000003"), QStringLiteral("POISON"));
    insertSms(QStringLiteral("13800000004"), QStringLiteral("good two"));
    // The worker starts only after all five rows are in, so the first wait covers all of them.
    startWorker();
    ASSERT_TRUE(waitFor([&] { return waiting() == 0; })) << logLines().join(QLatin1Char('\n')).toStdString();
    // An answer that cannot be read: the outcome is unknown, and the setting fails the row.
    sandbox->setFault(QStringLiteral("malformed"), {{QStringLiteral("text"), QStringLiteral("garbage")},
                                                    {QStringLiteral("count"), QStringLiteral("1")}});
    // The fault has a count of 1, so only the next call gets the garbage answer. sendOne then
    // waits until that row is no longer waiting.
    sendOne(QStringLiteral("unknown"));
    sandbox->setFault(QStringLiteral("refusal"), {{QStringLiteral("text"), QStringLiteral("Err:refused")},
                                                  {QStringLiteral("count"), QStringLiteral("1")}});
    sendOne(QStringLiteral("refused"));
    // The figures are read only once the journal's pending count is 0. A row leaving Flag=0 alone
    // does not show that its journal records were flushed.
    ASSERT_TRUE(waitFor([&] { return figure("zuvo_journal_records_pending") == 0; }));
    stopWorker();

    const QJsonObject sms{{QStringLiteral("kind"), QStringLiteral("sms")}};
    // Two rows are accepted: "good one" and "good two".
    EXPECT_EQ(figure("zuvo_rows_accepted_total", sms), 2);
    EXPECT_EQ(figure("zuvo_rows_refused_total", sms), 1);
    EXPECT_EQ(figure("zuvo_rows_failed_total", failedBy("invalid_number")), 1);
    EXPECT_EQ(figure("zuvo_rows_failed_total", failedBy("unreadable_schedule")), 1);
    EXPECT_EQ(figure("zuvo_rows_failed_total", failedBy("fault_tries")), 1);
    EXPECT_EQ(figure("zuvo_rows_failed_total", failedBy("unknown_outcome")), 1);
    EXPECT_EQ(figure("zuvo_unknown_outcomes_total", sms), 1);
    // Calls: the two good rows, the poisoned one, the unknown and the refused one.
    EXPECT_EQ(figure("zuvo_batches_total", sms), 5);
    // Of the seven rows, the invalid number and the unreadable schedule never reach the gateway,
    // so five are submitted. With SendWindow=1 each batch holds one row, so batches and rows
    // match.
    EXPECT_EQ(figure("zuvo_rows_submitted_total", sms), 5);
    EXPECT_EQ(figure("zuvo_gateway_call_duration_seconds", sms), 5);
    // The poisoned row gives the fault class and the malformed answer gives the unreadable class.
    // A refusal is a readable answer, and the sandbox stays up, so connect stays at 0.
    EXPECT_EQ(figure("zuvo_gateway_errors_total", errorClass("fault")), 1);
    EXPECT_EQ(figure("zuvo_gateway_errors_total", errorClass("unreadable")), 1);
    EXPECT_EQ(figure("zuvo_gateway_errors_total", errorClass("connect")), 0);
    EXPECT_EQ(figure("zuvo_gateway_reachable"), 1);
    EXPECT_EQ(figure("zuvo_rows_waiting", sms), 0);
    // Durations and time stamps vary from run to run, so these only need to be above 0.
    EXPECT_GT(figure("zuvo_status_update_duration_seconds"), 0);
    EXPECT_GT(figure("zuvo_journal_flush_duration_seconds"), 0);
    EXPECT_GT(figure("zuvo_last_accepted_batch_timestamp_seconds"), 0);
    EXPECT_EQ(figure("zuvo_send_paused"), 0);
}

// CanSend=0 and CanSendMMS=0 keep the worker from sending, which zuvo_batches_total == 0 confirms
// at the end.
TEST_P(EngineFiguresTest, IncomingMessagesAreCountedFetchedAndStored)
{
    configure(QString::fromLatin1(GetParam()),
              {QStringLiteral("CanSend=0"), QStringLiteral("CanSendMMS=0"), QStringLiteral("CanRevMMS=0")});
    if (HasFatalFailure())
        return;
    constexpr int messages = 3;
    // Phones 13900000000 to 13900000002 with contents "in 0" to "in 2", all queued for the
    // fixture's account before the worker starts.
    for (int i = 0; i < messages; ++i)
        sandbox->queueSms({{QStringLiteral("corp"), QString::fromLatin1(Corp)},
                           {QStringLiteral("phone"), QStringLiteral("1390000000") + QString::number(i)},
                           {QStringLiteral("content"), QStringLiteral("in ") + QString::number(i)}});
    startWorker();
    // The wait ends when all three messages are rows of GetSms. It does not wait on a flag.
    ASSERT_TRUE(waitFor([&] { return scalar(QStringLiteral("SELECT COUNT(*) FROM GetSms")) == messages; }))
        << logLines().join(QLatin1Char('\n')).toStdString();
    stopWorker();
    const QJsonObject sms{{QStringLiteral("kind"), QStringLiteral("sms")}};
    EXPECT_EQ(figure("zuvo_incoming_fetched_total", sms), messages);
    EXPECT_EQ(figure("zuvo_incoming_stored_total", sms), messages);
    // A spool of 0 bytes means nothing fetched is left waiting to be stored.
    EXPECT_EQ(figure("zuvo_incoming_spool_bytes", sms), 0);
    EXPECT_EQ(figure("zuvo_receive_paused", sms), 0);
    EXPECT_EQ(figure("zuvo_batches_total"), 0);
}

INSTANTIATE_TEST_SUITE_P(Transports, EngineFiguresTest, ::testing::Values("webservice", "soap", "socket"));

} // namespace
