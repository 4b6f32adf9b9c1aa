// The engine's -probe switch as a real process against the sandbox: it names the framing the gateway at
// URL1 answers, or fails when none does.
#include "SandboxProcess.h"
#include "TempFolder.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QTcpServer>
#include <gtest/gtest.h>

#ifndef ZUVO_REAL_ENGINE
#error "ZUVO_REAL_ENGINE must name the ZuvoEngineSVC executable"
#endif

namespace {

// Each test writes its own settings into the temp folder and runs the real engine executable as a
// child process. It then judges the engine only by its exit code and its output streams.
class ProbeSwitch : public TempFolderTest
{
protected:
    // This holds what the engine process left behind. exitCode stays -1 when the process timed out
    // or crashed, so a crash can never pass for exit code 0 or 1.
    struct Outcome
    {
        int exitCode = -1;
        QString out;
        QString err;
    };

    Outcome probe(const QString& url1)
    {
        // The two-second timeouts keep each unanswered candidate framing short, so probing every
        // candidate fits well within the two-minute wait below.
        writeSettings({QStringLiteral("[Setting]"), QStringLiteral("method=socket"),
                       QStringLiteral("URL1=") + url1, QStringLiteral("HttpConnectTimeout=2"),
                       QStringLiteral("HttpTimeout=2")});
        QProcess engine;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // ZUVO_HOME points the engine at the temp folder, where writeSettings has just put the
        // settings it reads.
        env.insert(QStringLiteral("ZUVO_HOME"), appPath());
        engine.setProcessEnvironment(env);
        engine.start(QStringLiteral(ZUVO_REAL_ENGINE), {QStringLiteral("-probe")});
        Outcome o;
        // On timeout the process is killed and reaped before returning, so no engine outlives the
        // test. The Outcome then keeps exitCode -1.
        if (!engine.waitForFinished(120000)) {
            engine.kill();
            engine.waitForFinished();
            return o;
        }
        o.exitCode = engine.exitStatus() == QProcess::NormalExit ? engine.exitCode() : -1;
        o.out = QString::fromUtf8(engine.readAllStandardOutput());
        o.err = QString::fromUtf8(engine.readAllStandardError());
        return o;
    }
};

TEST_F(ProbeSwitch, NamesTheFramingTheGatewayAnswers)
{
    for (const char* framing : {"dec3", "hex-cbc", "utf16-cfb8"}) {
        TSandboxProcess sandbox({QStringLiteral("--bin-framing"), QLatin1String(framing)});
        const Outcome o = probe(sandbox.url(QStringLiteral("/bin")));
        EXPECT_EQ(o.exitCode, 0) << framing << "\n" << o.out.toStdString() << o.err.toStdString();
        EXPECT_TRUE(
            o.out.contains(QStringLiteral("\nBinFraming=") + QLatin1String(framing) + QLatin1Char('\n')))
            << o.out.toStdString();
        // Every candidate tried before it is listed as unanswered, the found one as answered.
        EXPECT_TRUE(o.out.contains(QLatin1String(framing) + QStringLiteral("\tanswered\tOK: 1")))
            << o.out.toStdString();
        // dec3 is the first candidate tried. For any other framing, the output therefore begins
        // with dec3's unanswered line.
        if (QLatin1String(framing) != QLatin1String("dec3")) {
            EXPECT_TRUE(o.out.startsWith(QStringLiteral("dec3\tno answer\t"))) << o.out.toStdString();
        }
    }
}

TEST_F(ProbeSwitch, FailsWhenNoFramingIsAnswered)
{
    // A port that nothing listens on.
    QTcpServer closed;
    // Listening on port 0 lets the system pick a free port. Closing it at once leaves a port that
    // refuses connections, so every candidate framing goes unanswered.
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const quint16 port = closed.serverPort();
    closed.close();
    const Outcome o = probe(QStringLiteral("http://127.0.0.1:%1/bin").arg(port));
    EXPECT_EQ(o.exitCode, 1) << o.out.toStdString() << o.err.toStdString();
    EXPECT_FALSE(o.out.contains(QLatin1String("BinFraming=")));
    EXPECT_TRUE(o.err.contains(QStringLiteral("No framing is answered by http://127.0.0.1:%1/bin").arg(port)))
        << o.err.toStdString();
}

} // namespace
