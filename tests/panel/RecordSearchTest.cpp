// The send record search on real stores (SQLite and MariaDB): the filter's bounds with rows placed around
// each, paging through a result, the count, and the export to a workbook and to CSV.
#include "RecordSearch.h"

#include "PanelFixture.h"
#include "TableScriptRunner.h"

#include <QBuffer>
#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>

namespace {

// A fixed moment, so every bound and every row time is an exact offset from it.
const QDateTime t0(QDate(2026, 5, 10), QTime(12, 0, 0));

// This uses the same text form as PanelTest::sqliteTime, and the filter takes its bounds as such
// text.
QString iso(const QDateTime& at)
{
    return at.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

// The suite is parametrized on the store kind: "sqlite" always runs, while "mariadb" needs a
// connection string in the environment.
class RecordSearchTest : public PanelTest, public ::testing::WithParamInterface<const char*>
{
protected:
    // A store of the kind under test with the tables created and `rows` SMS rows inserted.
    TGlobal& store()
    {
        // For MariaDB without ZUVO_TEST_MYSQL_CONNSTR, the test is skipped, and a failure is also
        // recorded when ZUVO_TEST_REQUIRE_SERVERS is "1". Settings are still written and loaded so
        // the returned reference is valid, and the caller must check skipped before using it.
        const bool sqlite = QLatin1String(GetParam()) == QLatin1String("sqlite");
        QString connStr = QStringLiteral("Provider=SQLite;Data Source=store.db");
        if (!sqlite) {
            connStr = qEnvironmentVariable("ZUVO_TEST_MYSQL_CONNSTR");
            if (connStr.isEmpty()) {
                if (qEnvironmentVariable("ZUVO_TEST_REQUIRE_SERVERS") == QLatin1String("1"))
                    ADD_FAILURE() << "ZUVO_TEST_MYSQL_CONNSTR is not set";
                skipped = true;
            }
        }
        writeSettings(
            {QStringLiteral("[Setting]"), QStringLiteral("ConnStr=") + connStr,
             QStringLiteral("DBTYPE=") + (sqlite ? QStringLiteral("SQLITE") : QStringLiteral("MYSQL"))});
        TGlobal& settings = loadGlobal(TGlobal::Role::Panel);
        if (skipped)
            return settings;
        // The fixture's own connection creates the tables from the table scripts and later inserts
        // rows behind the code under test.
        EXPECT_TRUE(conn.connect(connStr, appPath())) << conn.lastError().text.toStdString();
        const TTableScriptResult created =
            TTableScriptRunner(conn).run(settings.DBTYPE, QStringLiteral(ZUVO_SQL_DIR));
        EXPECT_EQ(created.outcome, TTableScriptResult::Outcome::Created) << created.message.toStdString();
        return settings;
    }
    // ASSERT inside a void helper ends only this helper, not the test.
    void addRow(const QString& phone, const QVariant& sendDate, const QVariant& delayDate, int flag)
    {
        ASSERT_TRUE(
            conn.exec({QStringLiteral("insert into SendSms(Phone,sContent,SendDate,DelayDate,Flag,Status) "
                                      "values(?,?,?,?,?,?)"),
                       {phone, QStringLiteral("内容"), sendDate, delayDate, flag, QStringLiteral("s")}}))
            << conn.lastError().text.toStdString();
    }
    // The helper reads the whole result in pages of pageSize rows until a page comes back empty,
    // then checks that Count agrees with the rows read; five rows in pages of two give pages of 2,
    // 2, 1 and an empty one.
    QStringList phonesOf(const TGlobal& settings, const TRecordFilter& filter, int pageSize = 2)
    {
        TRecordSearch search(settings, filter);
        EXPECT_TRUE(search.Open()) << search.Error().toStdString();
        QStringList phones;
        QList<TStoreRecord> page;
        do {
            EXPECT_TRUE(search.FetchPage(pageSize, page)) << search.Error().toStdString();
            for (const TStoreRecord& row : page)
                phones << row.text(QStringLiteral("Phone"));
        } while (!page.isEmpty());
        EXPECT_EQ(search.Count(), phones.size());
        return phones;
    }

    TStoreConnection conn;
    bool skipped = false;
};

TEST_P(RecordSearchTest, BoundsStatusAndPhone)
{
    TGlobal& settings = store();
    if (skipped)
        GTEST_SKIP() << "no MariaDB server";
    // An empty QVariant leaves a date unset; d-unsent has neither date.
    const QVariant none;
    addRow(QStringLiteral("a-before"), t0.addSecs(-1), none, 1);
    addRow(QStringLiteral("b-at"), t0, t0.addSecs(3600), 2);
    addRow(QStringLiteral("c-after"), t0.addSecs(7200), t0.addSecs(7200), 1);
    addRow(QStringLiteral("d-unsent"), none, none, 0);
    // The apostrophe in this phone checks that the phone filter copes with a quote in the text.
    addRow(QStringLiteral("e-o'neil"), t0.addSecs(60), t0.addSecs(3601), 1);

    struct Case
    {
        const char* name;
        // This points at the one TRecordFilter bound the case sets, or is nullptr when only the
        // flag or phone is set.
        QString TRecordFilter::*bound;
        QString value;
        int flag;
        const char* phone;
        QStringList expected;
    };
    const QString all[] = {QStringLiteral("a-before"), QStringLiteral("b-at"), QStringLiteral("c-after"),
                           QStringLiteral("d-unsent"), QStringLiteral("e-o'neil")};
    // A flag of -1 and an empty phone add no condition. Bounds are inclusive: "sent from t0" keeps
    // b-at, sent exactly at t0, and "scheduled to t0+1h" keeps only b-at, whose DelayDate equals
    // the bound, while e-o'neil lies one second later. Rows without the date never match a bound
    // on it, and results come in insertion order.
    const Case cases[] = {
        {"all cleared: every row", nullptr, {}, -1, "", QStringList(std::begin(all), std::end(all))},
        {"sent from t0", &TRecordFilter::sendFrom, iso(t0), -1, "", {all[1], all[2], all[4]}},
        {"sent to t0", &TRecordFilter::sendTo, iso(t0), -1, "", {all[0], all[1]}},
        {"scheduled from t0+1h",
         &TRecordFilter::delayFrom,
         iso(t0.addSecs(3600)),
         -1,
         "",
         {all[1], all[2], all[4]}},
        {"scheduled to t0+1h", &TRecordFilter::delayTo, iso(t0.addSecs(3600)), -1, "", {all[1]}},
        {"unsent", nullptr, {}, 0, "", {all[3]}},
        {"sent", nullptr, {}, 1, "", {all[0], all[2], all[4]}},
        {"failed", nullptr, {}, 2, "", {all[1]}},
        {"phone with an apostrophe", nullptr, {}, -1, "o'n", {all[4]}},
        {"phone part", nullptr, {}, -1, "-at", {all[1]}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TRecordFilter filter;
        if (c.bound)
            filter.*c.bound = c.value;
        filter.flag = c.flag;
        filter.phone = QString::fromUtf8(c.phone);
        EXPECT_EQ(phonesOf(settings, filter), c.expected);
    }
}

TEST_P(RecordSearchTest, ModelFetchesPagesAndExportsEveryRow)
{
    TGlobal& settings = store();
    if (skipped)
        GTEST_SKIP() << "no MariaDB server";
    const int rows = 450;
    // Row 0 has flag 0 and the loop rows get i % 3, so the first three rows show the three flag
    // texts in the order 0, 1, 2.
    ASSERT_TRUE(conn.exec(QStringLiteral("insert into SendSms(Phone,sContent,Flag) values('0','x',0)")));
    for (int i = 1; i < rows; ++i)
        addRow(QStringLiteral("1380000%1").arg(i, 4, 10, QLatin1Char('0')), t0.addSecs(i), QVariant(), i % 3);

    TRecordModel model(TMessageKind::Sms);
    QString error;
    ASSERT_TRUE(model.Search(settings, TRecordFilter{}, &error)) << error.toStdString();
    // TotalCount covers all 450 rows, while the model holds one page until fetchMore is called.
    EXPECT_EQ(model.TotalCount(), rows);
    EXPECT_EQ(model.rowCount(), TRecordModel::PageSize); // only the first page is read
    EXPECT_TRUE(model.canFetchMore({}));
    while (model.canFetchMore({}))
        model.fetchMore({});
    EXPECT_EQ(model.rowCount(), rows);
    EXPECT_EQ(model.headerData(6, Qt::Horizontal, Qt::DisplayRole).toString(), QStringLiteral("标志"));
    EXPECT_EQ(model.data(model.index(0, 6), Qt::DisplayRole).toString(), QStringLiteral("未发送"));
    EXPECT_EQ(model.data(model.index(1, 6), Qt::DisplayRole).toString(), QStringLiteral("成功"));
    EXPECT_EQ(model.data(model.index(2, 6), Qt::DisplayRole).toString(), QStringLiteral("失败"));
    EXPECT_EQ(model.data(model.index(1, 3), Qt::DisplayRole).toString(), iso(t0.addSecs(1)));

    // The workbook holds every row, read back from its sheet.
    const QString path = appPath() + QStringLiteral("out.xlsx");
    qint64 lastProgress = 0;
    // The progress callback sees the full total every time, and its last done value must reach
    // every row; returning true lets the export go on.
    EXPECT_EQ(ExportRecordsXlsx(settings, TRecordFilter{}, QStringLiteral("短信发送记录"), path,
                                [&](qint64 done, qint64 total) {
                                    EXPECT_EQ(total, rows);
                                    lastProgress = done;
                                    return true;
                                }),
              QString());
    EXPECT_EQ(lastProgress, rows);
    QProcess unzip;
    unzip.start(QStringLiteral("unzip"),
                {QStringLiteral("-p"), path, QStringLiteral("xl/worksheets/sheet1.xml")});
    ASSERT_TRUE(unzip.waitForFinished());
    const QString sheet = QString::fromUtf8(unzip.readAllStandardOutput());
    // The sheet has one row element per record plus the header row, 451 in all.
    EXPECT_EQ(sheet.count(QStringLiteral("<row ")), rows + 1);
    EXPECT_TRUE(sheet.contains(QStringLiteral("编号"))) << sheet.left(600).toStdString();
    EXPECT_TRUE(sheet.contains(QStringLiteral("13800000449")));
    // SendDate of the second row as a spreadsheet date: a serial number with a date style.
    const QRegularExpressionMatch d3 =
        QRegularExpression(QStringLiteral("<c r=\"D3\" s=\"\\d+\"><v>([0-9.]+)</v>")).match(sheet);
    ASSERT_TRUE(d3.hasMatch()) << sheet.mid(sheet.indexOf(QStringLiteral("r=\"3\"")), 400).toStdString();
    // The second data row sits in sheet row 3, and column D holds SendDate. Its value is the day
    // count from the spreadsheet epoch plus the time as a fraction of a day; here 12:00:01 gives
    // 43201 / 86400 ≈ 0.5000116.
    const double serial = QDate(1899, 12, 30).daysTo(t0.date()) + (12 * 3600 + 1) / 86400.0;
    EXPECT_NEAR(d3.captured(1).toDouble(), serial, 1e-6);

    // A cancelled export leaves nothing under the name, nor a part file.
    const QString cancelled = appPath() + QStringLiteral("cancelled.xlsx");
    // A callback that returns false stops the export; the function returns the cancel text and
    // leaves neither the target nor its .part file.
    EXPECT_EQ(ExportRecordsXlsx(settings, TRecordFilter{}, QStringLiteral("x"), cancelled,
                                [](qint64, qint64) { return false; }),
              QStringLiteral("已取消"));
    EXPECT_FALSE(QFile::exists(cancelled));
    EXPECT_FALSE(QFile::exists(cancelled + QStringLiteral(".part")));

    QBuffer csv;
    csv.open(QIODevice::WriteOnly);
    TRecordFilter failed;
    failed.flag = 2;
    EXPECT_EQ(ExportRecordsCsv(settings, failed, csv), QString());
    const QStringList lines = QString::fromUtf8(csv.data()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    EXPECT_EQ(lines.first(), QStringLiteral("编号,手机号码,内容,发送时间,创建时间,定时时间,标志,状态"));
    // Failed rows are those with i % 3 == 2 for i from 1 to 449, that is 2, 5, …, 449, which makes
    // 150 rows, so the CSV holds the header plus 150 lines.
    EXPECT_EQ(lines.size(), 1 + rows / 3);
}

// The pages are read in the store's own dialect: a DBTYPE that names another database changes nothing.
TEST_P(RecordSearchTest, PagesFollowTheStoreWhateverDbTypeSays)
{
    TGlobal& settings = store();
    if (skipped)
        GTEST_SKIP() << "no MariaDB server";
    // Fifty rows more than one page, so at least a second page must be read.
    const int rows = TRecordModel::PageSize + 50;
    QStringList values;
    for (int i = 0; i < rows; ++i)
        values << QStringLiteral("('%1','x',0)").arg(i);
    ASSERT_TRUE(conn.exec(QStringLiteral("insert into SendSms(Phone,sContent,Flag) values ") +
                          values.join(QLatin1Char(','))))
        << conn.lastError().text.toStdString();
    // Every DBTYPE value is tried against the same store, and each must page through all rows with
    // no page error.
    for (const char* dbType : {"MSSQL", "ACCESS", "ORACLE", "MYSQL", "SQLITE", "POSTGRESQL", "INFORMIX"}) {
        SCOPED_TRACE(dbType);
        settings.DBTYPE = QString::fromLatin1(dbType);
        TRecordModel model(TMessageKind::Sms);
        QString error;
        ASSERT_TRUE(model.Search(settings, TRecordFilter{}, &error)) << error.toStdString();
        EXPECT_EQ(model.TotalCount(), rows);
        EXPECT_EQ(model.rowCount(), TRecordModel::PageSize);
        while (model.canFetchMore({}))
            model.fetchMore({});
        EXPECT_EQ(model.rowCount(), rows);
        EXPECT_TRUE(model.PageError().isEmpty()) << model.PageError().toStdString();
    }
}

// A page that fails while the grid scrolls (here: the table dropped after the first page) is told once;
// no page is read after it.
TEST_P(RecordSearchTest, APageThatFailsIsToldOnce)
{
    TGlobal& settings = store();
    if (skipped)
        GTEST_SKIP() << "no MariaDB server";
    QStringList values;
    for (int i = 0; i < TRecordModel::PageSize + 50; ++i)
        values << QStringLiteral("('%1','x',0)").arg(i);
    ASSERT_TRUE(conn.exec(QStringLiteral("insert into SendSms(Phone,sContent,Flag) values ") +
                          values.join(QLatin1Char(','))));
    TRecordModel model(TMessageKind::Sms);
    // The spy counts pageFailed emissions, whose first argument is the error text.
    QSignalSpy failed(&model, &TRecordModel::pageFailed);
    QString error;
    ASSERT_TRUE(model.Search(settings, TRecordFilter{}, &error)) << error.toStdString();
    ASSERT_TRUE(model.canFetchMore({}));
    ASSERT_TRUE(conn.exec(QStringLiteral("drop table SendSms")));
    model.fetchMore({});
    ASSERT_EQ(failed.count(), 1);
    EXPECT_TRUE(failed.first().first().toString().contains(QStringLiteral("SendSms"), Qt::CaseInsensitive))
        << failed.first().first().toString().toStdString();
    EXPECT_EQ(model.PageError(), failed.first().first().toString());
    // After the failure canFetchMore turns false, and a further fetchMore emits nothing more, so
    // the grid is told only once.
    EXPECT_FALSE(model.canFetchMore({}));
    model.fetchMore({});
    EXPECT_EQ(failed.count(), 1);
}

TEST_P(RecordSearchTest, ADatabaseErrorIsReported)
{
    TGlobal& settings = store();
    if (skipped)
        GTEST_SKIP() << "no MariaDB server";
    // Here the table is gone before the search, so Search itself fails, fills in the error and
    // leaves an empty model with nothing to fetch.
    ASSERT_TRUE(conn.exec(QStringLiteral("drop table SendSms")));
    TRecordModel model(TMessageKind::Sms);
    QString error;
    EXPECT_FALSE(model.Search(settings, TRecordFilter{}, &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_FALSE(model.canFetchMore({}));
}

// The name generator makes the suffixes sqlite and mariadb, so each test runs once per store under
// a readable name.
INSTANTIATE_TEST_SUITE_P(Stores, RecordSearchTest, ::testing::Values("sqlite", "mariadb"),
                         [](const auto& info) { return std::string(info.param); });

} // namespace
