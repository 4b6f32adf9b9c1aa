#include "DailyLog.h"
#include "AnsiCodec.h"
#include "TempFolder.h"

#include <QDir>
#include <QRegularExpression>
#include <gtest/gtest.h>

#include <thread>

namespace {

class DailyLogTest : public TempFolderTest
{
protected:
    void SetUp() override
    {
        TempFolderTest::SetUp();
        loadGlobal();
    }
    void makeLogFolder() { ASSERT_TRUE(QDir(appPath()).mkpath(QStringLiteral("Log"))); }
};

TEST_F(DailyLogTest, NamesAndLineFormat)
{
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
    EXPECT_EQ(readFile(QStringLiteral("Log/3-7.txt")), QByteArray("0:0:5 第一行\r\n1:0:5 second\r\n"));
    // Customers' numbers stand in the log: no access for others.
    EXPECT_EQ(QFile::permissions(appPath() + QStringLiteral("Log/3-7.txt")) &
                  (QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::WriteGroup),
              QFileDevice::Permissions());
}

TEST_F(DailyLogTest, LinesUseTheAnsiCodePage)
{
    makeLogFolder();
    SetAnsiCodePage(QStringLiteral("GBK"));
    WriteLogAt(QDateTime(QDate(2026, 5, 1), QTime(12, 0, 0)), QStringLiteral("中文"));
    EXPECT_EQ(readFile(QStringLiteral("Log/5-1.txt")), QByteArray("12:0:0 \xD6\xD0\xCE\xC4\r\n"));
}

TEST_F(DailyLogTest, MissingFolderDropsTheLineAndCreatesNothing)
{
    WriteLog(QStringLiteral("lost"));
    EXPECT_FALSE(QDir(appPath() + QStringLiteral("Log")).exists());
    // An unwritable target (a folder where the file should be) is swallowed too.
    makeLogFolder();
    const QDate today = QDate::currentDate();
    ASSERT_TRUE(QDir(appPath()).mkpath(QStringLiteral("Log/") + LogDayName(today) + QStringLiteral(".txt")));
    WriteLog(QStringLiteral("lost too"));
    // No settings object: nothing to write to, nothing happens.
    Global = nullptr;
    WriteLog(QStringLiteral("nowhere"));
}

TEST_F(DailyLogTest, TwoThreadsNeverInterleaveWithinALine)
{
    makeLogFolder();
    const QDateTime at(QDate(2026, 6, 2), QTime(8, 30, 0));
    constexpr int linesPerThread = 2000;
    auto writer = [&](char letter) {
        const QString text(300, QLatin1Char(letter));
        for (int i = 0; i < linesPerThread; ++i)
            WriteLogAt(at, text);
    };
    std::thread a(writer, 'a');
    std::thread b(writer, 'b');
    a.join();
    b.join();
    const QList<QByteArray> lines = readFile(QStringLiteral("Log/6-2.txt")).split('\n');
    ASSERT_EQ(lines.size(), 2 * linesPerThread + 1);
    const QRegularExpression whole(QStringLiteral("^8:30:0 (a{300}|b{300})\r$"));
    for (qsizetype i = 0; i + 1 < lines.size(); ++i)
        ASSERT_TRUE(whole.match(QString::fromLatin1(lines[i])).hasMatch()) << "line " << i;
}

} // namespace
