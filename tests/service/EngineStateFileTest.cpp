// The engine's state file: written whole and read back, its figures summed by labels, and when it still
// tells the truth.
#include "EngineStateFile.h"

#include "TempFolder.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>

#include <unistd.h>

namespace {

// Builds one metric sample in the shape that Value sums over: a "labels" object holding a single
// "kind" label, and a numeric "value".
QJsonObject sample(const QString& kind, double value)
{
    return {{QStringLiteral("labels"), QJsonObject{{QStringLiteral("kind"), kind}}},
            {QStringLiteral("value"), value}};
}

class EngineStateFileTest : public TempFolderTest
{
protected:
    // Every state built here has a period of 5 seconds and one metric with two samples, sms 12 and
    // mms 3. Unfiltered, that metric sums to 15.
    TEngineState state(const QString& word, qint64 pid, const QDateTime& written) const
    {
        TEngineState s;
        s.pid = pid;
        s.written = written;
        s.periodSeconds = 5;
        s.state = word;
        s.metrics.insert(QStringLiteral("zuvo_rows_waiting"),
                         QJsonArray{sample(QStringLiteral("sms"), 12), sample(QStringLiteral("mms"), 3)});
        return s;
    }
};

TEST_F(EngineStateFileTest, WrittenAndReadBackWithItsFigures)
{
    ASSERT_TRUE(QDir(appPath()).mkpath(QStringLiteral("run")));
    const TEngineStateFile file(appPath());
    // The run folder exists but nothing has been written yet, so Read yields no state.
    EXPECT_FALSE(file.Read());
    const QDateTime now = QDateTime::currentDateTimeUtc();
    TEngineState written = state(QStringLiteral("stopped"), ::getpid(), now);
    written.stoppedBy = QStringLiteral("worker");
    ASSERT_TRUE(file.Write(written));
    const std::optional<TEngineState> read = file.Read();
    ASSERT_TRUE(read);
    EXPECT_EQ(read->ToJson(), written.ToJson());
    // With no labels given, Value adds every sample of the metric: 12 + 3 = 15.
    EXPECT_EQ(read->Value(QStringLiteral("zuvo_rows_waiting")), 15);
    EXPECT_EQ(
        read->Value(QStringLiteral("zuvo_rows_waiting"), {{QStringLiteral("kind"), QStringLiteral("mms")}}),
        3);
    // No sample has kind "fax", so Value yields an empty optional rather than zero.
    EXPECT_FALSE(
        read->Value(QStringLiteral("zuvo_rows_waiting"), {{QStringLiteral("kind"), QStringLiteral("fax")}}));
    EXPECT_FALSE(read->Value(QStringLiteral("zuvo_no_such_metric")));

    // Half a file, or one that is no state at all, is none.
    for (const QByteArray& text :
         {QByteArray("{\"pid\": 12"), QByteArray("{\"pid\": 0, \"state\": \"running\"}")}) {
        // Overwrites the written state with the raw text. The first text is cut-off JSON, and the
        // second has pid 0.
        QFile f(file.Path());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
        f.close();
        EXPECT_FALSE(file.Read()) << text.constData();
    }
}

TEST_F(EngineStateFileTest, FreshWhileItsWriterRunsAndWritesOrWhenItSaysStopped)
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // A pid no process has: beyond the kernel's largest.
    const qint64 gone = 1 << 23;
    struct Case
    {
        const char* word;
        qint64 pid;
        qint64 age; // seconds since it was written
        bool fresh;
    };
    // With a 5-second period, a "running" state from this live process is still fresh at age 15
    // but stale at 16. "paused" from a dead pid is stale at once. "stopped" stays fresh after an
    // hour even though its writer is gone.
    const Case cases[] = {
        {"running", ::getpid(), 2, true},   {"running", ::getpid(), 15, true},
        {"running", ::getpid(), 16, false}, {"paused", gone, 1, false},
        {"stopped", gone, 3600, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.word + std::string(" ") + std::to_string(c.age));
        // Dates the state age seconds before now and judges it against that same now.
        EXPECT_EQ(state(QString::fromUtf8(c.word), c.pid, now.addSecs(-c.age)).Fresh(now), c.fresh);
    }
}

} // namespace
