// The process table, the single-instance lock and the state file, on real processes and files.
#include "ProcessTable.h"
#include "ServiceStateFile.h"
#include "SingleInstanceLock.h"

#include "QtPrinters.h"
#include "ServiceTestSupport.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <unistd.h>

namespace {

// Each started process is owned by a unique_ptr in processes, so the QProcess destructor kills any
// sleep still running when the test ends.
class ProcessTableTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }

    // A long sleep started under the name `name` (a link to sleep in the temporary folder).
    QProcess* startNamed(const QString& name)
    {
        // The child runs through this link, so name matching can find it by the given name and not
        // by "sleep".
        const QString link = dir.path() + QLatin1Char('/') + name;
        QFile::link(QStringLiteral("/bin/sleep"), link);
        auto* process = new QProcess;
        // The process is stored before it starts, so it is still owned and cleaned up if
        // waitForStarted fails.
        processes.emplace_back(process);
        // 600 seconds outlasts the test, so a child only ends when it is killed.
        process->start(link, {QStringLiteral("600")});
        EXPECT_TRUE(process->waitForStarted());
        return process;
    }

    QTemporaryDir dir;
    std::vector<std::unique_ptr<QProcess>> processes;
};

TEST_F(ProcessTableTest, KillProcessByNameMatchesTheLastComponentInAnyCase)
{
    QProcess* target = startNamed(QStringLiteral("ZuvoKillTarget"));
    QProcess* other = startNamed(QStringLiteral("ZuvoOtherTarget"));
    const qint64 pid = target->processId();
    // Eventually polls until the child shows up. The lower-case name finds it, so name matching
    // ignores case.
    EXPECT_TRUE(Eventually([&] { return IsProcessRunning(pid, QStringLiteral("zuvokilltarget")); }));

    EXPECT_TRUE(KillProcessByName(QStringLiteral("ZUVOKILLTARGET")));
    EXPECT_TRUE(target->waitForFinished(60000));
    // A child ended by a signal reports CrashExit, not a normal exit.
    EXPECT_EQ(target->exitStatus(), QProcess::CrashExit);
    // Only the matching name is killed. The other sleep, under a different name, keeps running.
    EXPECT_EQ(other->state(), QProcess::Running);

    // The whole path matches as well; no match at all is a success.
    EXPECT_TRUE(KillProcessByName(dir.path() + QStringLiteral("/ZuvoOtherTarget")));
    EXPECT_TRUE(other->waitForFinished(60000));
    EXPECT_TRUE(KillProcessByName(QStringLiteral("NoSuchProgramAnywhere")));
}

TEST_F(ProcessTableTest, ReadsProcessesAndRecognisesTheDeadOnes)
{
    const TProcessEntry self = ReadProcess(::getpid());
    EXPECT_EQ(self.pid, ::getpid());
    EXPECT_FALSE(self.zombie);
    EXPECT_FALSE(self.exePath.isEmpty());
    // The last component of this process's executable path, in upper case, still matches it.
    EXPECT_TRUE(
        ProcessMatchesName(self, self.exePath.mid(self.exePath.lastIndexOf(QLatin1Char('/')) + 1).toUpper()));
    // An empty name matches no process.
    EXPECT_FALSE(ProcessMatchesName(self, QString()));

    QProcess* child = startNamed(QStringLiteral("ZuvoShortLived"));
    const qint64 pid = child->processId();
    child->kill();
    // Waiting reaps the killed child, so its pid no longer counts as running.
    child->waitForFinished(60000);
    EXPECT_FALSE(IsProcessRunning(pid, QStringLiteral("ZuvoShortLived")));
    EXPECT_EQ(ReadProcess(0).pid, 0);
}

TEST_F(ProcessTableTest, TheLockAdmitsOneHolderUntilItGoes)
{
    const QString folder = dir.path() + QStringLiteral("/run");
    // Held through a unique_ptr so the lock can be let go partway through the test by reset.
    auto first = std::make_unique<TSingleInstanceLock>(folder, QStringLiteral("QVEngineSvc"));
    ASSERT_EQ(first->Acquire(), TSingleInstanceLock::Result::Acquired);
    // The run folder was never made beforehand; Acquire left a file named after the lock inside
    // it.
    EXPECT_TRUE(QFile::exists(folder + QStringLiteral("/QVEngineSvc")));
    TSingleInstanceLock second(folder, QStringLiteral("QVEngineSvc"));
    // A second holder of the same name is refused, even inside the same process.
    EXPECT_EQ(second.Acquire(), TSingleInstanceLock::Result::HeldElsewhere);
    TSingleInstanceLock other(folder, QStringLiteral("QVClientEngine"));
    // Locks with different names do not block each other.
    EXPECT_EQ(other.Acquire(), TSingleInstanceLock::Result::Acquired);
    first.reset();
    // Once the first holder is destroyed, the lock is free again and a retry by the second holder
    // succeeds.
    EXPECT_EQ(second.Acquire(), TSingleInstanceLock::Result::Acquired);

    // No folder can be created under /proc, so Acquire fails and reports why in ErrorText.
    TSingleInstanceLock nowhere(QStringLiteral("/proc/no-such-folder"), QStringLiteral("QVEngineSvc"));
    EXPECT_EQ(nowhere.Acquire(), TSingleInstanceLock::Result::Failed);
    EXPECT_FALSE(nowhere.ErrorText().isEmpty());
}

TEST_F(ProcessTableTest, TheStateFileKeepsPidAndState)
{
    const QString appPath = dir.path() + QLatin1Char('/');
    const TServiceStateFile file(appPath, QStringLiteral("QVService"));
    EXPECT_FALSE(file.Read().has_value());
    ASSERT_TRUE(file.Write(4242, TServiceState::Paused));
    EXPECT_EQ(file.Path(), appPath + QStringLiteral("run/QVService.state"));
    const auto record = file.Read();
    ASSERT_TRUE(record.has_value());
    EXPECT_EQ(record->pid, 4242);
    // Paused is stored as the number 7.
    EXPECT_EQ(record->state, 7);

    // A missing pid, a non-numeric pid and an empty file each read back as no state. Truncate
    // ensures that none of the earlier content survives.
    for (const QByteArray& broken : {QByteArray("state=4\n"), QByteArray("pid=x\nstate=4\n"), QByteArray()}) {
        QFile raw(file.Path());
        ASSERT_TRUE(raw.open(QIODevice::WriteOnly | QIODevice::Truncate));
        raw.write(broken);
        raw.close();
        EXPECT_FALSE(file.Read().has_value()) << broken.constData();
    }
}

} // namespace
