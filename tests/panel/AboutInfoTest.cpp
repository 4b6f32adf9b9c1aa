// The about box's lines: the four machine lines, info.txt in its encodings, the host name lookup.
#include "AboutInfo.h"

#include "AnsiCodec.h"
#include "PanelFixture.h"

#include <QDir>

namespace {

using AboutInfoTest = PanelTest;

// The CPU figure 2893.9 shows as 2893M, so the fraction is dropped rather than rounded.
TEST_F(AboutInfoTest, MachineLinesAndInfoFile)
{
    writeSettings({QStringLiteral("[Setting]"), QStringLiteral("CodePage=GBK")});
    loadGlobal(TGlobal::Role::Panel);
    const THostAddress host{QStringLiteral("box"), QStringLiteral("10.0.0.7")};
    const QStringList machine{QStringLiteral("版本号3.5.0.0"), QStringLiteral("机器名称  box   IP:10.0.0.7"),
                              QStringLiteral("CPU：2893M"), QStringLiteral("物理内存7936M")};
    EXPECT_EQ(AboutLines(QStringLiteral("3.5.0.0"), host, 2893.9, 7936, appPath()), machine);

    const QStringList info{QStringLiteral("客服电话 400-000"), QStringLiteral("second line"),
                           QStringLiteral("第三行")};
    const QString text = info.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n");
    struct Case
    {
        const char* name;
        QByteArray data;
    };
    // A byte order mark, then each UTF-16 code unit in the chosen byte order. For example, 'A'
    // (0x0041) gives 41 00 little-endian and 00 41 big-endian.
    const auto utf16 = [](const QString& t, bool little) {
        QByteArray out = little ? QByteArray("\xFF\xFE", 2) : QByteArray("\xFE\xFF", 2);
        for (const QChar c : t) {
            const char lo = static_cast<char>(c.unicode() & 0xFF);
            const char hi = static_cast<char>(c.unicode() >> 8);
            out.append(little ? lo : hi);
            out.append(little ? hi : lo);
        }
        return out;
    };
    // The same CRLF text in four encodings must read back alike. The info lines follow the machine
    // lines after a row of 37 asterisks, and the final CRLF adds no empty line.
    const Case cases[] = {
        {"configured code page", ToCodePage(text, QStringLiteral("GBK"))},
        {"UTF-8 with its mark", QByteArray("\xEF\xBB\xBF") + text.toUtf8()},
        {"UTF-16LE with its mark", utf16(text, true)},
        {"UTF-16BE with its mark", utf16(text, false)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(QStringLiteral("info.txt"), c.data);
        QString error;
        EXPECT_EQ(AboutLines(QStringLiteral("3.5.0.0"), host, 2893.9, 7936, appPath(), &error),
                  machine + QStringList{QString(37, QLatin1Char('*'))} + info);
        EXPECT_TRUE(error.isEmpty());
    }

    // An info.txt that cannot be read: the machine lines and the reason.
    QFile::remove(appPath() + QStringLiteral("info.txt"));
    // A folder named info.txt cannot be read as a file, so only the four machine lines come back,
    // with a non-empty error.
    ASSERT_TRUE(QDir(appPath()).mkdir(QStringLiteral("info.txt")));
    QString error;
    EXPECT_EQ(AboutLines(QStringLiteral("3.5.0.0"), host, 1, 1, appPath(), &error).size(), 4);
    EXPECT_FALSE(error.isEmpty());
}

TEST_F(AboutInfoTest, HostLookupAndMachineFacts)
{
    // Names known to this machine only: nothing leaves it.
    const THostAddress local = ResolveHost("localhost");
    EXPECT_EQ(local.address, QStringLiteral("127.0.0.1"));
    EXPECT_FALSE(local.name.isEmpty());
    const THostAddress none = ResolveHost({});
    EXPECT_TRUE(none.name.isEmpty());
    EXPECT_TRUE(none.address.isEmpty());
    // Index 1 is the machine name line; with no name and no address it keeps its labels and
    // blanks.
    EXPECT_EQ(AboutLines({}, none, 0, 0, appPath())[1], QStringLiteral("机器名称     IP:"));

    // The memory figure in MiB, as the kernel counts it.
    QFile meminfo(QStringLiteral("/proc/meminfo"));
    ASSERT_TRUE(meminfo.open(QIODevice::ReadOnly));
    const QByteArray first = meminfo.readLine(); // "MemTotal:  16314596 kB"
    // The number after "MemTotal:" is in kB. Integer division gives MiB, and the check allows 64
    // MiB of difference.
    const qint64 kib = first.simplified().split(' ').value(1).toLongLong();
    EXPECT_NEAR(static_cast<double>(PhysicalMemoryMiB()), static_cast<double>(kib / 1024), 64.0);
    EXPECT_GT(MeasureCpuMHz(), 100.0);
}

} // namespace
