// The send record browser on a large store: fills an SQLite store with N rows (default 1,000,000) and
// measures the time to the first screen of a search (count and first page, as the grid shows it) and the
// memory the search holds, for a search of every row and for a phone-number search.
#include "Global.h"
#include "RecordSearch.h"
#include "StoreConnection.h"
#include "TableScriptRunner.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>

namespace {

// The resident memory of this process in KiB.
long residentKiB()
{
    // Reads VmRSS from the Linux status file. A line such as "VmRSS:   123456 kB" becomes 123456
    // after the label is cut off, the rest is trimmed and split on spaces. Returns 0 if the file
    // cannot be read or has no such line.
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // A non-numeric first argument makes toInt return 0, which fills an empty store.
    const int rows = argc > 1 ? QByteArray(argv[1]).toInt() : 1000000;
    QTemporaryDir dir;
    QFile ini(dir.filePath(QStringLiteral("Setting.ini")));
    if (!ini.open(QIODevice::WriteOnly))
        return 1;
    // The minimal settings TGlobal needs to find the SQLite store inside the temporary folder.
    ini.write("[Setting]\r\nConnStr=Provider=SQLite;Data Source=store.db\r\nDBTYPE=SQLITE\r\n");
    ini.close();
    TGlobal settings(TGlobal::Role::Panel, dir.path());
    // Published for code that reads the global settings. It is cleared at the end while `settings`
    // is still alive.
    Global = &settings;

    QElapsedTimer fill;
    fill.start();
    {
        TStoreConnection conn;
        if (!conn.connect(settings.ConnStr, settings.AppPath))
            return 1;
        TTableScriptRunner(conn).run(QStringLiteral("SQLITE"), QStringLiteral(ZUVO_SQL_DIR));
        // A recursive CTE produces i = 1..rows in a single statement. For i = 42, the phone is
        // "13800000042", Flag is 42 % 3 = 0, and SendDate is 42 seconds into the base day. Because
        // Flag cycles through 0, 1 and 2, a third of the rows have Flag = 2.
        const QString sql =
            QStringLiteral(
                "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<%1) "
                "INSERT INTO SendSms(Phone,sContent,SendDate,CreateDate,Flag,Status) "
                "SELECT '138'||printf('%08d',i),'content of message '||i,"
                "datetime('2026-01-01',(i%86400)||' seconds'),datetime('2026-01-01'),i%3,'OK' FROM n")
                .arg(rows);
        if (!conn.exec(sql)) {
            std::fprintf(stderr, "fill: %s\n", qPrintable(conn.lastError().text));
            return 1;
        }
    }
    std::printf("store of %d rows filled in %.1f s\n", rows, static_cast<double>(fill.elapsed()) / 1000.0);

    struct Search
    {
        const char* name;
        TRecordFilter filter;
    };
    TRecordFilter phone;
    phone.phone = QStringLiteral("9999");
    TRecordFilter failedInAnHour;
    failedInAnHour.flag = 2;
    failedInAnHour.sendFrom = QStringLiteral("2026-01-01 08:00:00");
    failedInAnHour.sendTo = QStringLiteral("2026-01-01 09:00:00");
    const Search searches[] = {{"every row", TRecordFilter{}},
                               {"phone contains 9999", phone},
                               {"failed within one hour", failedInAnHour}};
    for (const Search& s : searches) {
        // Memory is taken before the model exists, so the difference includes everything the
        // search keeps.
        const long before = residentKiB();
        QElapsedTimer timer;
        timer.start();
        TRecordModel model(TMessageKind::Sms);
        QString error;
        if (!model.Search(settings, s.filter, &error)) {
            std::fprintf(stderr, "%s: %s\n", s.name, qPrintable(error));
            return 1;
        }
        // Search fetches the count and the first page, which is what the grid's first screen
        // needs.
        const qint64 firstScreen = timer.elapsed();
        // Scrolling ten pages further.
        for (int i = 0; i < 10 && model.canFetchMore({}); ++i)
            model.fetchMore({});
        const qint64 tenPages = timer.elapsed();
        std::printf(
            "%-24s count %8lld  first screen %5lld ms  +10 pages %5lld ms  memory +%ld KiB (%d rows held)\n",
            s.name, static_cast<long long>(model.TotalCount()), static_cast<long long>(firstScreen),
            static_cast<long long>(tenPages - firstScreen), residentKiB() - before, model.rowCount());
    }
    Global = nullptr;
    return 0;
}
