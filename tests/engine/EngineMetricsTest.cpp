// The engine program with its metrics: served over HTTP on loopback as Prometheus reads them, checked by
// promtool, and written to run/engine-state.json; a bad MetricsAddr never keeps the engine from running.
#include "EngineFixture.h"
#include "EngineStateFile.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QProcess>
#include <QRegularExpression>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <csignal>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// The TCP ports a process listens on, from its descriptors and the kernel's socket tables.
QList<int> listeningPorts(qint64 pid)
{
    QSet<QString> inodes;
    const QDir fds(QStringLiteral("/proc/%1/fd").arg(pid));
    for (const QString& fd : fds.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
        const QString target = QFile::symLinkTarget(fds.filePath(fd));
        static const QRegularExpression socket(QStringLiteral("socket:\\[(\\d+)\\]"));
        if (const auto m = socket.match(target); m.hasMatch())
            inodes.insert(m.captured(1));
    }
    QList<int> ports;
    for (const char* table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
        QFile f(QString::fromLatin1(table));
        if (!f.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray& line : f.readAll().split('\n').mid(1)) {
            const QList<QByteArray> cols = line.simplified().split(' ');
            // local address, state 0A (listen), inode
            if (cols.size() > 9 && cols[3] == "0A" && inodes.contains(QString::fromLatin1(cols[9])))
                ports.append(cols[1].split(':').last().toInt(nullptr, 16));
        }
    }
    return ports;
}

class EngineMetricsTest : public EngineFixture
{
protected:
    void TearDown() override
    {
        if (engine.state() != QProcess::NotRunning) {
            engine.kill(); // only the process this test started
            engine.waitForFinished(5000);
        }
        if (m_taken >= 0)
            ::close(m_taken);
        EngineFixture::TearDown();
    }

    void startEngine()
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("ZUVO_HOME"), appPath());
        env.insert(QStringLiteral("ZUVO_TIME_SCALE"), QStringLiteral("0.01"));
        engine.setProcessEnvironment(env);
        engine.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        engine.start(QStringLiteral(ZUVO_ENGINE_EXE), {QStringLiteral("-run")});
        ASSERT_TRUE(engine.waitForStarted(5000));
    }
    void stopEngine()
    {
        ::kill(static_cast<pid_t>(engine.processId()), SIGTERM);
        ASSERT_TRUE(engine.waitForFinished(10000));
    }
    // A loopback port this test listens on, so that the engine cannot.
    int takePort()
    {
        m_taken = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0); // not the engine's to inherit
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof a;
        if (::bind(m_taken, reinterpret_cast<sockaddr*>(&a), size) != 0 || ::listen(m_taken, 1) != 0 ||
            ::getsockname(m_taken, reinterpret_cast<sockaddr*>(&a), &size) != 0)
            return -1;
        return ntohs(a.sin_port);
    }
    std::optional<TEngineState> state() const { return TEngineStateFile(appPath()).Read(); }
    // The exposition at the URL of the state file, read by curl as a scraper would.
    QByteArray scrape()
    {
        const std::optional<TEngineState> s = state();
        if (!s || s->metricsUrl.isEmpty())
            return {};
        QProcess curl;
        curl.start(QStringLiteral("curl"), {QStringLiteral("-sf"), s->metricsUrl});
        curl.waitForFinished(10000);
        return curl.readAllStandardOutput();
    }
    // The value of one sample line of an exposition, "name{labels}" as written; -1 without it.
    static double sample(const QByteArray& exposition, const QString& series)
    {
        for (const QByteArray& line : exposition.split('\n')) {
            if (line.startsWith(series.toUtf8() + ' '))
                return line.mid(series.toUtf8().size() + 1).toDouble();
        }
        return -1;
    }
    QString dump() const { return logLines().join(QLatin1Char('\n')); }

    QProcess engine;
    int m_taken = -1;
};

TEST_F(EngineMetricsTest, AScrapeAndTheStateFileShowTheRowsSentAndTheGatewayGone)
{
    configure(QStringLiteral("webservice"), {QStringLiteral("MetricsAddr=127.0.0.1:0"),
                                             QStringLiteral("CanRev=0"), QStringLiteral("CanRevMMS=0")});
    if (HasFatalFailure())
        return;
    constexpr int rows = 7;
    for (int i = 0; i < rows; ++i)
        insertSms(QStringLiteral("1390000000") + QString::number(i), QStringLiteral("metric %1").arg(i));
    startEngine();
    const QString accepted = QStringLiteral(R"(zuvo_rows_accepted_total{kind="sms",transport="webservice"})");
    ASSERT_TRUE(waitFor([&] { return sample(scrape(), accepted) == rows; }, 30)) << dump().toStdString();
    const QByteArray exposition = scrape();
    EXPECT_EQ(
        sample(exposition, QStringLiteral(R"(zuvo_rows_submitted_total{kind="sms",transport="webservice"})")),
        rows);
    EXPECT_EQ(sample(exposition, QStringLiteral(R"(zuvo_gateway_reachable{transport="webservice"})")), 1);
    EXPECT_GT(sample(exposition, QStringLiteral("zuvo_last_accepted_batch_timestamp_seconds")), 0);
    EXPECT_EQ(sample(exposition, QStringLiteral(R"(zuvo_rows_waiting{kind="sms"})")), 0);

    // The exposition is what Prometheus accepts, names and help included.
    QProcess promtool;
    promtool.start(QStringLiteral("promtool"), {QStringLiteral("check"), QStringLiteral("metrics")});
    ASSERT_TRUE(promtool.waitForStarted(5000)) << "promtool (package prometheus) is missing";
    promtool.write(exposition);
    promtool.closeWriteChannel();
    ASSERT_TRUE(promtool.waitForFinished(30000));
    EXPECT_EQ(promtool.exitCode(), 0)
        << promtool.readAllStandardError().toStdString() << promtool.readAllStandardOutput().toStdString();

    // The state file carries the same figures under the same names.
    std::optional<TEngineState> written = state();
    ASSERT_TRUE(written);
    EXPECT_EQ(written->state, QStringLiteral("running"));
    EXPECT_EQ(written->Value(QStringLiteral("zuvo_rows_accepted_total"),
                             {{QStringLiteral("kind"), QStringLiteral("sms")}}),
              rows);

    // The gateway goes away: the next call finds it out of reach.
    const QString errors =
        QStringLiteral(R"(zuvo_gateway_errors_total{class="connect",transport="webservice"})");
    EXPECT_EQ(sample(exposition, errors), 0);
    sandbox->stop();
    // Written ten minutes ago, as a row of a queue that stalled.
    sql(QStringLiteral(
            "INSERT INTO SendSms (Phone, sContent, ExtCode, Flag, CreateDate) VALUES (?, ?, '01', 0, ?)"),
        {QStringLiteral("13900000009"), QStringLiteral("nobody there"),
         QDateTime::currentDateTime().addSecs(-600).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))});
    const QString reachable = QStringLiteral(R"(zuvo_gateway_reachable{transport="webservice"})");
    ASSERT_TRUE(waitFor([&] { return sample(scrape(), reachable) == 0; }, 30)) << dump().toStdString();
    EXPECT_GT(sample(scrape(), errors), 0);
    const QByteArray stalled = scrape();
    EXPECT_EQ(sample(stalled, QStringLiteral(R"(zuvo_rows_waiting{kind="sms"})")), 1);
    EXPECT_GE(sample(stalled, QStringLiteral(R"(zuvo_oldest_waiting_row_age_seconds{kind="sms"})")), 600);

    stopEngine();
    written = state();
    ASSERT_TRUE(written);
    EXPECT_EQ(written->state, QStringLiteral("stopped"));
    EXPECT_EQ(written->stoppedBy, QStringLiteral("request"));
}

// A MetricsAddr that cannot be served is one log line, and the engine sends all the same.
struct TBadAddress
{
    const char* name;
    QString address;     // "%1" stands for a port this test holds
    const char* logLine; // the start of the one line; null: none, and nothing listens
};

void PrintTo(const TBadAddress& c, std::ostream* out)
{
    *out << c.name;
}

class EngineMetricsAddressTest : public EngineMetricsTest, public ::testing::WithParamInterface<TBadAddress>
{
};

TEST_P(EngineMetricsAddressTest, TheEngineRunsOnWithoutMetrics)
{
    const TBadAddress& c = GetParam();
    QString address = c.address;
    if (address.contains(QLatin1String("%1")))
        address = address.arg(takePort());
    configure(QStringLiteral("webservice"), {QStringLiteral("MetricsAddr=") + address});
    if (HasFatalFailure())
        return;
    insertSms(QStringLiteral("13900000001"), QStringLiteral("sent all the same"));
    startEngine();
    ASSERT_TRUE(waitFor([&] { return waiting() == 0; }, 30)) << dump().toStdString();
    EXPECT_TRUE(listeningPorts(engine.processId()).isEmpty());
    ASSERT_TRUE(state());
    EXPECT_TRUE(state()->metricsUrl.isEmpty());
    const QStringList lines = logLines().filter(QStringLiteral("指标"));
    if (c.logLine) {
        ASSERT_EQ(lines.size(), 1) << dump().toStdString();
        EXPECT_TRUE(lines.first().startsWith(QString::fromUtf8(c.logLine))) << lines.first().toStdString();
    } else {
        EXPECT_TRUE(lines.isEmpty()) << dump().toStdString();
    }
    stopEngine();
}

INSTANTIATE_TEST_SUITE_P(
    Addresses, EngineMetricsAddressTest,
    ::testing::Values(
        TBadAddress{"Empty", QString(), nullptr},
        TBadAddress{"TakenPort", QStringLiteral("127.0.0.1:%1"), "指标服务无法启动,不提供指标:"},
        TBadAddress{"Unparseable", QStringLiteral("127.0.0.1:metrics"), "指标地址无法识别,不提供指标:"},
        // An address of no interface here (TEST-NET-1), written by mistake.
        TBadAddress{"NotLocal", QStringLiteral("192.0.2.1:9612"), "指标服务无法启动,不提供指标:"}),
    [](const ::testing::TestParamInfo<TBadAddress>& info) { return std::string(info.param.name); });

} // namespace
