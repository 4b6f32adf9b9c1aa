/*
 * Checks reading and writing of an INI file in a temporary application folder. A TIniFile opened
 * on a path reads sections and keys without regard to case. writeString rewrites only the affected
 * line and keeps every other byte, and each write sets the file's permission bits from the
 * folder's. Each test lays the raw bytes down with writeFile and compares with readFile, so line
 * ends and spacing are checked exactly.
 */
#include "IniFile.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

class IniFileTest : public TempFolderTest
{
protected:
    // Every test uses the same file name, so writeFile("Setting.ini") and this path name one file
    // in the per-test folder.
    QString iniPath() const { return appPath() + QStringLiteral("Setting.ini"); }
};

TEST_F(IniFileTest, NamesMatchWithoutCaseAndTheFirstKeyWins)
{
    // The content covers each parsing rule in one read: a line with no '=', an earlier [Other]
    // section, a padded lower-case [ setting ] header, a duplicate key in another case, a quoted
    // value, a key of raw bytes and a second [Setting] header.
    writeFile(QStringLiteral("Setting.ini"),
              "garbage line\r\n[Other]\r\nurl0=wrong\r\n"
              "  [ setting ]  \r\n  url0 =  http://a/  \r\nURL0=second\r\n"
              "quoted=\"  x  \"\r\n\x01\x02\xFF=bin\r\n[Setting]\r\nlate=1\r\n");
    const TIniFile ini(iniPath());
    // Section and key are matched ignoring case and surrounding spaces, and the value comes back
    // trimmed. The later URL0=second is ignored.
    EXPECT_EQ(ini.readString("Setting", "URL0"), QStringLiteral("http://a/"));
    EXPECT_EQ(ini.readString("SETTING", "Url0"), QStringLiteral("http://a/"));
    // The quotes are removed and the spaces inside them kept.
    EXPECT_EQ(ini.readString("Setting", "quoted"), QStringLiteral("  x  "));
    // A key of the same name in another section stays separate.
    EXPECT_EQ(ini.readString("Other", "URL0"), QStringLiteral("wrong"));
    // Only the first section of a name is read.
    EXPECT_FALSE(ini.hasKey("Setting", "late"));
    EXPECT_EQ(ini.readString("Setting", "missing", QStringLiteral("def")), QStringLiteral("def"));
    EXPECT_EQ(ini.readString("Nowhere", "URL0", QStringLiteral("def")), QStringLiteral("def"));
}

TEST_F(IniFileTest, WritingOneKeyKeepsEveryOtherLine)
{
    // The blank line closes [Setting] before [Other]; the expected output shows where each write
    // lands relative to it.
    writeFile(QStringLiteral("Setting.ini"), "; comment\r\n[Setting]\r\nConnStr=abc\r\nurl0=old\r\n\r\n"
                                             "[Other]\r\nx=1\r\n");
    TIniFile ini(iniPath());
    // This matches url0=old ignoring case; that line is replaced in place and written with the
    // caller's spelling, URL0.
    ASSERT_TRUE(ini.writeString("Setting", "URL0", QStringLiteral("new")));
    // A new key is inserted after the section's last key, ahead of the blank line, not at the end
    // of the file.
    ASSERT_TRUE(ini.writeString("Setting", "SLEEPX", QStringLiteral("10")));
    // A new section is appended at the end. The CR and LF in the value each become a space, so the
    // value stays on one line and no CorpID key appears.
    ASSERT_TRUE(ini.writeString("Third", "k", QStringLiteral("line\r\nCorpID=injected")));
    EXPECT_EQ(readFile(QStringLiteral("Setting.ini")),
              QByteArray("; comment\r\n[Setting]\r\nConnStr=abc\r\nURL0=new\r\nSLEEPX=10\r\n\r\n"
                         "[Other]\r\nx=1\r\n[Third]\r\nk=line  CorpID=injected\r\n"));
}

TEST_F(IniFileTest, WritingCreatesAPrivateFile)
{
    TIniFile ini(iniPath());
    ASSERT_TRUE(ini.writeString("Setting", "CorpID", QStringLiteral("ABC")));
    EXPECT_EQ(readFile(QStringLiteral("Setting.ini")), QByteArray("[Setting]\r\nCorpID=ABC\r\n"));
    struct stat st
    {
    };
    ASSERT_EQ(::stat(QFile::encodeName(iniPath()).constData(), &st), 0);
    // A newly created file gets owner read and write only.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // An existing file written by someone else with wider rights is narrowed on the next write.
    ::chmod(QFile::encodeName(iniPath()).constData(), 0644);
    ASSERT_TRUE(ini.writeString("Setting", "CorpPWD", QStringLiteral("X")));
    ASSERT_EQ(::stat(QFile::encodeName(iniPath()).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // In a folder its group shares (set-group-ID), the group may read and write it too; others never.
    ASSERT_EQ(::chmod(QFile::encodeName(appPath()).constData(), 02770), 0);
    ::chmod(QFile::encodeName(iniPath()).constData(), 0666);
    // With the folder at 02770, the write sets the file to 0660 although it was 0666: group rights
    // follow the folder, and rights for others are removed.
    ASSERT_TRUE(ini.writeString("Setting", "CorpPWD", QStringLiteral("Y")));
    ASSERT_EQ(::stat(QFile::encodeName(iniPath()).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0660u);
    ::chmod(QFile::encodeName(appPath()).constData(), 0700);
}

TEST_F(IniFileTest, UnwritableFolderReportsFailure)
{
    // The three missing folders make the write report false, and a later read finds nothing and
    // returns the default.
    TIniFile ini(appPath() + QStringLiteral("no/such/folder/Setting.ini"));
    EXPECT_FALSE(ini.writeString("Setting", "k", QStringLiteral("v")));
    EXPECT_EQ(ini.readString("Setting", "k", QStringLiteral("d")), QStringLiteral("d"));
}

} // namespace
