/*
 * Shared gtest fixture that runs the worker against a sandbox gateway and a temporary store. SetUp
 * scales time down and starts the sandbox with one account. configure writes the settings file,
 * loads the globals, connects the store, creates the tables and builds TDM. A test then inserts
 * rows, calls startWorker, polls with waitFor and reads the day's log. TearDown stops a worker
 * left running, disconnects the store and releases dm before stopping the sandbox.
 */
#include "EngineFixture.h"

#include "AccountCipher.h"
#include "DailyLog.h"
#include "TableScriptRunner.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>

void EngineFixture::SetUp()
{
    // Every engine wait runs at a hundredth of its length: a 30-second retry takes 0.3 s.
    qputenv("ZUVO_TIME_SCALE", "0.01");
    TempFolderTest::SetUp();
    // The Log folder is created ahead of time under the app path, where logLines later looks for
    // the day's file.
    ASSERT_TRUE(QDir(appPath()).mkpath(QStringLiteral("Log")));
    sandbox = std::make_unique<TSandboxProcess>();
    sandbox->addAccount(QString::fromLatin1(Corp), QString::fromLatin1(Password), 1000000, 1000000);
}

void EngineFixture::TearDown()
{
    // stopWorker dereferences worker, so it is called only when a test left the worker running.
    if (worker)
        stopWorker();
    // The store and TDM are released before the sandbox stops and before the base class clears the
    // temp folder.
    store.disconnect();
    dm.reset();
    if (sandbox)
        sandbox->stop();
    TempFolderTest::TearDown();
}

void EngineFixture::configure(const QString& method, const QStringList& extra, const QString& backend)
{
    // SQLite is the default, in a store.db file given as a relative path.
    QString connStr = QStringLiteral("Provider=SQLite;Data Source=store.db");
    QString dbType = QStringLiteral("SQLITE");
    if (backend != QLatin1String("sqlite")) {
        const bool maria = backend == QLatin1String("mariadb");
        const char* variable = maria ? "ZUVO_TEST_MYSQL_CONNSTR" : "ZUVO_TEST_PG_CONNSTR";
        connStr = qEnvironmentVariable(variable);
        dbType = maria ? QStringLiteral("MYSQL") : QStringLiteral("POSTGRESQL");
        // A server backend whose connection variable is empty is skipped. If
        // ZUVO_TEST_REQUIRE_SERVERS is set, it fails instead.
        if (connStr.isEmpty()) {
            if (qEnvironmentVariableIsSet("ZUVO_TEST_REQUIRE_SERVERS"))
                FAIL() << variable << " is not set";
            GTEST_SKIP() << "no " << backend.toStdString() << " test server";
        }
    }
    // The same key encrypts both the corp ID and the password in the settings.
    const QString key = QStringLiteral("qetivazuno");
    QStringList lines{QStringLiteral("[Setting]"), QStringLiteral("method=") + method,
                      QStringLiteral("URL0=") + sandbox->zuvoWSDescription(),
                      QStringLiteral("URl2=") + sandbox->sservice1Endpoint(),
                      QStringLiteral("URL1=") + sandbox->url(QStringLiteral("/bin")),
                      QStringLiteral("ConnStr=") + connStr, QStringLiteral("DBTYPE=") + dbType,
                      QStringLiteral("CorpID=") + EncryptHexText(QString::fromLatin1(Corp), key),
                      QStringLiteral("CorpPWD=") + EncryptHexText(QString::fromLatin1(Password), key),
                      QStringLiteral("SLEEPX=100"), QStringLiteral("SLEEPY=0"), QStringLiteral("SLEEPREV=1"),
                      // One call at a time unless a test asks for a window: the order of the calls is then
                      // the order of the rows.
                      QStringLiteral("SendWindow=1")};
    // A key given in `extra` replaces the default line of that key.
    for (const QString& line : extra) {
        // For "FaultTries=1" the key is "FaultTries=". Any default line starting with it is
        // dropped, ignoring case, and the extra lines are then appended at the end.
        const QString key = line.section(QLatin1Char('='), 0, 0) + QLatin1Char('=');
        lines.removeIf([&](const QString& l) { return l.startsWith(key, Qt::CaseInsensitive); });
    }
    writeSettings(lines + extra);
    TGlobal& g = loadGlobal();
    // The store connects with the string read back from the settings, not the local connStr, so
    // the settings path is exercised too.
    ASSERT_TRUE(store.connect(g.ConnStr)) << store.lastError().text.toStdString();
    const TTableScriptResult created = TTableScriptRunner(store).run(dbType, QStringLiteral(ZUVO_SQL_DIR));
    // A fresh store is expected, so the table scripts must report Created.
    ASSERT_EQ(created.outcome, TTableScriptResult::Outcome::Created) << created.message.toStdString();
    dm = std::make_unique<TDM>(g);
}

void EngineFixture::sql(const QString& text, const QVariantList& values)
{
    ASSERT_TRUE(store.exec(TSqlStatement{text, values})) << store.lastError().text.toStdString();
}

QList<TStoreRecord> EngineFixture::rows(const QString& text)
{
    QList<TStoreRecord> out;
    // EXPECT rather than ASSERT: a failed select is recorded and an empty list is returned.
    EXPECT_TRUE(store.select(TSqlStatement{text, {}}, out)) << store.lastError().text.toStdString();
    return out;
}

qint64 EngineFixture::scalar(const QString& text)
{
    const QList<TStoreRecord> r = rows(text);
    // Returns -1 for no rows, which includes a failed select.
    if (r.isEmpty())
        return -1;
    return r.first().record().value(0).toLongLong();
}

void EngineFixture::insertSms(const QString& phone, const QString& content, const QVariant& delay,
                              const QString& ext)
{
    // Flag 0 marks the row as waiting, which is what waiting() counts.
    sql(QStringLiteral(
            "INSERT INTO SendSms (Phone, sContent, ExtCode, DelayDate, Flag) VALUES (?, ?, ?, ?, 0)"),
        {phone, content, ext, delay});
}

void EngineFixture::insertMms(const QString& phone, const QString& title, const QByteArray& content)
{
    sql(QStringLiteral(
            "INSERT INTO SendMms (Phone, sTitle, bContent, ExtCode, Flag) VALUES (?, ?, ?, '01', 0)"),
        {phone, title, content});
}

void EngineFixture::startWorker()
{
    // IsStop is cleared first so that an earlier stop does not end the new worker at once.
    Global->IsStop = false;
    // The worker shares control and metrics with the fixture, so figures can be read after the
    // worker is stopped.
    worker = CreateWorker(Global->method, control, metrics);
    worker->Start();
}

void EngineFixture::stopWorker()
{
    // IsStop is set and control is released before Terminate, so a worker blocked on control can
    // wake and finish. Wait then joins it before it is freed.
    Global->IsStop = true;
    control.ReleaseForStop();
    worker->Terminate();
    worker->Wait();
    worker.reset();
}

bool EngineFixture::waitFor(const std::function<bool()>& done, int seconds)
{
    QElapsedTimer timer;
    timer.start();
    // Polls every 50 ms. done() is checked before the clock, so a condition that turns true at the
    // deadline still passes. With seconds=10 it gives up after 10000 ms.
    while (!done()) {
        if (timer.elapsed() > seconds * 1000)
            return false;
        QThread::msleep(50);
    }
    return true;
}

QStringList EngineFixture::logLines() const
{
    // Only today's file is read, and a missing file gives an empty list.
    QFile f(LogFilePath(appPath(), QDate::currentDate()));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QStringList lines;
    for (const QByteArray& line : f.readAll().split('\n')) {
        const QString text = QString::fromUtf8(line).trimmed();
        // Drop the time stamp: "h:m:s text".
        const qsizetype blank = text.indexOf(QLatin1Char(' '));
        // For "12:03:04 sent" this keeps "sent". Empty lines have no blank and are dropped.
        if (blank > 0)
            lines.append(text.mid(blank + 1));
    }
    return lines;
}

bool EngineFixture::logHas(const QString& text) const
{
    // Only a whole line matches, not a part of one.
    return logLines().contains(text);
}

qint64 EngineFixture::waiting()
{
    // Counts only SendSms rows, never SendMms.
    return scalar(QStringLiteral("SELECT COUNT(*) FROM SendSms WHERE Flag=0"));
}

QString EngineFixture::sendPrefix(const QString& method)
{
    if (method == QLatin1String("soap"))
        return QStringLiteral("SOAP 发送");
    if (method == QLatin1String("socket"))
        return QStringLiteral("发送");
    // Any method other than soap or socket gets the webservice prefix.
    return QStringLiteral("WS 发送");
}

void EngineFixture::breakStore(const QString& event)
{
    sql(QStringLiteral("CREATE TABLE IF NOT EXISTS Breaker (x INTEGER)"));
    // The trigger name is fixed and the CREATE has no IF NOT EXISTS, so this works once per store.
    // While Breaker holds a row, every statement matching `event` aborts with 'store broken'.
    sql(QStringLiteral("CREATE TRIGGER Break BEFORE %1 WHEN (SELECT COUNT(*) FROM Breaker) > 0 "
                       "BEGIN SELECT RAISE(ABORT, 'store broken'); END")
            .arg(event));
    sql(QStringLiteral("INSERT INTO Breaker VALUES (1)"));
}
