/*
 * Tests the daily log writer. Day files are named month-day without leading zeros, lines end in CR
 * LF, and new files get group-writable modes. It also covers rolling over at midnight, opening the
 * file again when it is removed, replaced or its descriptor reused, the ANSI code page, failures
 * that are swallowed, and lines kept whole under several threads and processes. The fixture gives
 * each test a temporary program folder with a loaded settings object. Descriptors and DescriptorOf
 * read /proc/self/fd so the tests can see which files the writer holds open.
 */
#include "DailyLog.h"
#include "AnsiCodec.h"
#include "TempFolder.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <gtest/gtest.h>

#include <thread>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

class DailyLogTest : public TempFolderTest
{
protected:
    void SetUp() override
    {
        // The base SetUp runs first so the temporary folder exists before the settings object is
        // loaded from it.
        TempFolderTest::SetUp();
        loadGlobal();
    }
    // The Log folder is made only when a test asks for it, because the writer never creates it and
    // drops lines while it is missing.
    void makeLogFolder() { ASSERT_TRUE(QDir(appPath()).mkpath(QStringLiteral("Log"))); }
    // Gives the absolute path of a day's file, e.g. logPath("3-8.txt") is the program folder
    // followed by Log/3-8.txt, so appPath must end in a slash.
    QString logPath(const QString& day) const { return appPath() + QStringLiteral("Log/") + day; }
};

// The descriptors the process holds.
QList<int> Descriptors()
{
    QList<int> out;
    DIR* dir = ::opendir("/proc/self/fd");
    // If /proc/self/fd cannot be opened the list is empty, and DescriptorOf then reports -1 for
    // every file.
    if (!dir)
        return out;
    // The . and .. entries are skipped, and so is the descriptor opendir itself holds; counting it
    // would change the totals the rollover test compares.
    while (const dirent* e = ::readdir(dir))
        if (e->d_name[0] != '.' && std::atoi(e->d_name) != ::dirfd(dir))
            out.append(std::atoi(e->d_name));
    ::closedir(dir);
    return out;
}

// The descriptor the process holds on the file at `path`, or -1.
int DescriptorOf(const QString& path)
{
    struct stat file
    {
    };
    // A file that does not exist gives -1 at once.
    if (::stat(QFile::encodeName(path).constData(), &file) != 0)
        return -1;
    for (const int fd : Descriptors()) {
        struct stat st
        {
        };
        // Matching is by device and inode, not by name, so a descriptor left on a removed or
        // replaced file does not count as holding the file now at the path.
        if (::fstat(fd, &st) == 0 && st.st_dev == file.st_dev && st.st_ino == file.st_ino)
            return fd;
    }
    return -1;
}

TEST_F(DailyLogTest, NamesAndLineFormat)
{
    // Month and day carry no leading zeros, and neither do hour, minute and second; an empty text
    // still keeps the space after the time.
    EXPECT_EQ(LogDayName(QDate(2026, 1, 1)), QStringLiteral("1-1"));
    EXPECT_EQ(LogDayName(QDate(2026, 12, 25)), QStringLiteral("12-25"));
    EXPECT_EQ(LogDayName(QDate(2026, 3, 7)), QStringLiteral("3-7"));
    EXPECT_EQ(FormatLogLine(QTime(0, 0, 5), QStringLiteral("x")), QStringLiteral("0:0:5 x"));
    EXPECT_EQ(FormatLogLine(QTime(9, 5, 3), QStringLiteral("启动")), QStringLiteral("9:5:3 启动"));
    EXPECT_EQ(FormatLogLine(QTime(23, 59, 59), QString()), QStringLiteral("23:59:59 "));
}

TEST_F(DailyLogTest, AppendsCrLfLinesToTheDayFile)
{
    makeLogFolder();
    const QDateTime at(QDate(2026, 3, 7), QTime(0, 0, 5));
    WriteLogAt(at, QStringLiteral("第一行"));
    WriteLogAt(at.addSecs(3600), QStringLiteral("second"));
    // The second line is one hour later but on the same date, so it is appended to 3-7.txt after
    // the first one.
    EXPECT_EQ(readFile(QStringLiteral("Log/3-7.txt")), QByteArray("0:0:5 第一行\r\n1:0:5 second\r\n"));
}

TEST_F(DailyLogTest, NewDayFilesAreForOwnerAndGroupWhateverTheUmask)
{
    makeLogFolder();
    // Customers' numbers stand in the log: no access for others; the service's user and the desktop
    // users of its group both append, so the group may write even under a strict umask.
    const mode_t previous = ::umask(077);
    // Under umask 077 a plain create would give 0600, so the 0660 checked below shows the writer
    // sets the mode of a new file itself.
    WriteLogAt(QDateTime(QDate(2026, 3, 8), QTime(1, 0, 0)), QStringLiteral("strict"));
    ::umask(previous);
    struct stat st
    {
    };
    ASSERT_EQ(::stat(QFile::encodeName(logPath(QStringLiteral("3-8.txt"))).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0660u);
    // A file already there keeps its mode.
    const QString kept = logPath(QStringLiteral("3-9.txt"));
    writeFile(QStringLiteral("Log/3-9.txt"), "0:0:0 before\r\n");
    // The 0600 set here must survive the append below, so only files the writer creates get their
    // mode changed.
    ASSERT_EQ(::chmod(QFile::encodeName(kept).constData(), 0600), 0);
    WriteLogAt(QDateTime(QDate(2026, 3, 9), QTime(1, 0, 0)), QStringLiteral("after"));
    ASSERT_EQ(::stat(QFile::encodeName(kept).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    EXPECT_EQ(readFile(QStringLiteral("Log/3-9.txt")), QByteArray("0:0:0 before\r\n1:0:0 after\r\n"));
}

TEST_F(DailyLogTest, RollsOverToTheNextDayAndKeepsOneFileOpen)
{
    makeLogFolder();
    const QDateTime lastSecond(QDate(2026, 12, 31), QTime(23, 59, 59));
    WriteLogAt(lastSecond, QStringLiteral("old year"));
    // The count is taken while the first day file is open, so each later day must replace that
    // descriptor rather than add to it.
    const qsizetype held = Descriptors().size();
    // One second after 23:59:59 on 31 December is 0:0:0 on 1 January, so this line and the next go
    // to 1-1.txt.
    WriteLogAt(lastSecond.addSecs(1), QStringLiteral("new year"));
    WriteLogAt(lastSecond.addSecs(2), QStringLiteral("second line"));
    EXPECT_EQ(readFile(QStringLiteral("Log/12-31.txt")), QByteArray("23:59:59 old year\r\n"));
    EXPECT_EQ(readFile(QStringLiteral("Log/1-1.txt")), QByteArray("0:0:0 new year\r\n0:0:1 second line\r\n"));
    // Every day left behind is closed: a month of days holds no more files than one.
    for (int day = 1; day <= 31; ++day)
        WriteLogAt(lastSecond.addDays(day), QStringLiteral("day"));
    EXPECT_EQ(Descriptors().size(), held);
    EXPECT_EQ(DescriptorOf(logPath(QStringLiteral("12-31.txt"))), -1);
    // The loop's last write is 31 days after 31 December, i.e. on 31 January, so 1-31.txt is the
    // one file left open.
    EXPECT_NE(DescriptorOf(logPath(QStringLiteral("1-31.txt"))), -1);
}

// The file the writer holds open is taken away underneath; the next line must land in the day's file
// again, never in a removed file or in whatever file took over the descriptor.
TEST_F(DailyLogTest, AFileTakenAwayUnderTheWriterIsOpenedAgain)
{
    // Each case damages the open day file in one way and gives the bytes the day file must hold
    // after the next write.
    struct Case
    {
        const char* name;
        void (*takeAway)(const QString& path);
        QByteArray file; // the day's file afterwards
    };
    const Case cases[] = {
        {"removed", [](const QString& path) { ASSERT_TRUE(QFile::remove(path)); }, "10:0:0 after\r\n"},
        {"replaced by another file",
         [](const QString& path) {
             // The new content is written under a side name and renamed over the path, so the
             // writer's descriptor still points at the old, now unlinked file.
             QFile other(path + QStringLiteral(".new"));
             ASSERT_TRUE(other.open(QIODevice::WriteOnly));
             other.write("0:0:0 other writer\r\n");
             other.close();
             ASSERT_EQ(::rename(QFile::encodeName(other.fileName()).constData(),
                                QFile::encodeName(path).constData()),
                       0);
         },
         "0:0:0 other writer\r\n10:0:0 after\r\n"},
        {"descriptor closed and reused",
         [](const QString& path) {
             // dup2 makes the writer's own descriptor number refer to the .db file, so a writer
             // that keeps trusting that number would write into the wrong file.
             const int fd = DescriptorOf(path);
             ASSERT_GE(fd, 0);
             // Closed by someone and its number given to another file, as a store's file would be.
             const QByteArray other = QFile::encodeName(path + QStringLiteral(".db"));
             const int otherFd = ::open(other.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
             ASSERT_GE(otherFd, 0);
             ASSERT_EQ(::dup2(otherFd, fd), fd);
             ::close(otherFd);
         },
         "10:0:0 before\r\n10:0:0 after\r\n"},
    };
    makeLogFolder();
    const QDateTime at(QDate(2026, 7, 4), QTime(10, 0, 0));
    const QString path = logPath(QStringLiteral("7-4.txt"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Removing the file first makes every case start from a day file that holds only the
        // before line.
        QFile::remove(path);
        WriteLogAt(at, QStringLiteral("before"));
        // The writer must hold the file open here, or taking it away would test nothing.
        ASSERT_NE(DescriptorOf(path), -1);
        c.takeAway(path);
        WriteLogAt(at, QStringLiteral("after"));
        EXPECT_EQ(readFile(QStringLiteral("Log/7-4.txt")), c.file);
        // The file that took over the descriptor must stay empty.
        EXPECT_EQ(readFile(QStringLiteral("Log/7-4.txt.db")), QByteArray());
        // Any descriptor still on the .db file, whoever left it, is closed so the next case starts
        // without it.
        const int fd = DescriptorOf(path + QStringLiteral(".db"));
        if (fd >= 0)
            ::close(fd);
    }
}

TEST_F(DailyLogTest, LinesUseTheAnsiCodePage)
{
    makeLogFolder();
    // The text is encoded with this code page, so the bytes in the file differ from the UTF-8 form
    // of the same text.
    SetAnsiCodePage(QStringLiteral("GBK"));
    WriteLogAt(QDateTime(QDate(2026, 5, 1), QTime(12, 0, 0)), QStringLiteral("中文"));
    EXPECT_EQ(readFile(QStringLiteral("Log/5-1.txt")), QByteArray("12:0:0 \xD6\xD0\xCE\xC4\r\n"));
}

TEST_F(DailyLogTest, MissingFolderDropsTheLineAndCreatesNothing)
{
    // WriteLog uses the current time; with no Log folder the line is dropped and the folder is not
    // created.
    WriteLog(QStringLiteral("lost"));
    EXPECT_FALSE(QDir(appPath() + QStringLiteral("Log")).exists());
    // An unwritable target (a folder where the file should be) is swallowed too.
    makeLogFolder();
    const QDate today = QDate::currentDate();
    // A folder with the name of today's file makes opening the file fail, and the call must still
    // return quietly.
    ASSERT_TRUE(QDir(appPath()).mkpath(QStringLiteral("Log/") + LogDayName(today) + QStringLiteral(".txt")));
    WriteLog(QStringLiteral("lost too"));
    // No settings object: nothing to write to, nothing happens.
    Global = nullptr;
    // With Global cleared the writer has no settings object and must return without doing
    // anything.
    WriteLog(QStringLiteral("nowhere"));
}

TEST_F(DailyLogTest, TwoThreadsNeverInterleaveWithinALine)
{
    makeLogFolder();
    const QDateTime at(QDate(2026, 6, 2), QTime(8, 30, 0));
    constexpr int linesPerThread = 2000;
    auto writer = [&](char letter) {
        // Each thread writes 2000 lines of 300 copies of its letter at the same second, so any
        // interleaving would show as a mixed run.
        const QString text(300, QLatin1Char(letter));
        for (int i = 0; i < linesPerThread; ++i)
            WriteLogAt(at, text);
    };
    std::thread a(writer, 'a');
    std::thread b(writer, 'b');
    a.join();
    b.join();
    const QList<QByteArray> lines = readFile(QStringLiteral("Log/6-2.txt")).split('\n');
    // Splitting on LF alone leaves an empty piece after the last CR LF, hence the +1; each piece
    // keeps its CR, which the pattern expects.
    ASSERT_EQ(lines.size(), 2 * linesPerThread + 1);
    const QRegularExpression whole(QStringLiteral("^8:30:0 (a{300}|b{300})\r$"));
    for (qsizetype i = 0; i + 1 < lines.size(); ++i)
        ASSERT_TRUE(whole.match(QString::fromLatin1(lines[i])).hasMatch()) << "line " << i;
}

TEST_F(DailyLogTest, LinesOfSeveralProcessesArriveWhole)
{
    makeLogFolder();
    // The other writers are separate processes, so a lock inside this process alone cannot keep
    // their lines whole.
    constexpr int linesPerWriter = 3000;
    constexpr int length = 700;
    const QDate day(2026, 6, 3);
    std::vector<std::unique_ptr<QProcess>> others;
    for (const char* tag : {"p", "q"}) {
        auto process = std::make_unique<QProcess>();
        // DAILY_LOG_WRITER expands to the helper's path; the helper takes the folder, the ISO day,
        // a tag, a line count and a line length.
        process->start(QStringLiteral(DAILY_LOG_WRITER),
                       {appPath(), day.toString(Qt::ISODate), QString::fromLatin1(tag),
                        QString::number(linesPerWriter), QString::number(length)});
        ASSERT_TRUE(process->waitForStarted());
        others.push_back(std::move(process));
    }
    // This process writes at the same time, as the panel does while the engine runs.
    for (int i = 0; i < linesPerWriter; ++i) {
        QString text = QStringLiteral("t ") + QString::number(i) + QLatin1Char(' ');
        // Pads with x to exactly 700 characters, e.g. "t 12 " has 5 characters, so 695 x follow.
        text += QString(length - text.size(), QLatin1Char('x'));
        WriteLogAt(QDateTime(day, QTime(12, 0, 0)), text);
    }
    for (auto& process : others) {
        // Each helper gets up to a minute; a crash or a non-zero exit fails the test before the
        // file is read.
        ASSERT_TRUE(process->waitForFinished(60000));
        ASSERT_EQ(process->exitStatus(), QProcess::NormalExit);
        ASSERT_EQ(process->exitCode(), 0);
    }
    const QList<QByteArray> lines = readFile(QStringLiteral("Log/6-3.txt")).split('\n');
    ASSERT_EQ(lines.size(), 3 * linesPerWriter + 1);
    EXPECT_TRUE(lines.last().isEmpty());
    // Each writer's lines arrive whole and in its own order.
    const QRegularExpression whole(QStringLiteral("^12:0:0 ([pqt]) ([0-9]+) x+\r$"));
    QHash<QString, int> next;
    for (qsizetype i = 0; i + 1 < lines.size(); ++i) {
        const auto m = whole.match(QString::fromLatin1(lines[i]));
        // length + 8 is the 700 characters plus the 7 of "12:0:0 " and the CR left by splitting on
        // LF.
        ASSERT_TRUE(m.hasMatch() && lines[i].size() == length + 8) << "line " << i;
        // next counts lines per tag, so each number must equal the count of earlier lines with the
        // same tag, which proves each writer's order.
        ASSERT_EQ(m.captured(2).toInt(), next[m.captured(1)]++) << "line " << i;
    }
    EXPECT_EQ(next.value(QStringLiteral("p")), linesPerWriter);
    EXPECT_EQ(next.value(QStringLiteral("q")), linesPerWriter);
    EXPECT_EQ(next.value(QStringLiteral("t")), linesPerWriter);
}

} // namespace
