// Rows per second of the engine's real loop with its own pauses set to zero: the web-service worker,
// a SQLite store on disk and the sandbox over loopback. Compare with the floor of the job on the same
// machine (one page of the batch select, one HTTP round trip and one status update per batch).
//
//   engine_throughput [rows] [method]     e.g. engine_throughput 20000 webservice
#include "AccountCipher.h"
#include "Global.h"
#include "SandboxProcess.h"
#include "StoreConnection.h"
#include "TDM.h"
#include "TableScriptRunner.h"
#include "Worker.h"
#include "WorkerControl.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <cstdio>

namespace {

double run(int rows, const QString& method, int contentRun)
{
    QTemporaryDir dir;
    const QString home = dir.path() + QLatin1Char('/');
    QDir(home).mkpath(QStringLiteral("Log"));
    TSandboxProcess sandbox;
    sandbox.addAccount(QStringLiteral("bench"), QStringLiteral("bench1234"), 100000000, 100000000);
    const QString key = QStringLiteral("qetivazuno");
    QFile ini(home + QStringLiteral("Setting.ini"));
    ini.open(QIODevice::WriteOnly);
    ini.write(QStringList{
        QStringLiteral("[Setting]"), QStringLiteral("method=") + method,
        QStringLiteral("URL0=") + sandbox.zuvoWSDescription(),
        QStringLiteral("URl2=") + sandbox.sservice1Endpoint(),
        QStringLiteral("URL1=") + sandbox.url(QStringLiteral("/bin")),
        QStringLiteral("ConnStr=Provider=SQLite;Data Source=store.db"), QStringLiteral("DBTYPE=SQLITE"),
        QStringLiteral("CorpID=") + EncryptHexText(QStringLiteral("bench"), key),
        QStringLiteral("CorpPWD=") + EncryptHexText(QStringLiteral("bench1234"), key),
        QStringLiteral("SLEEPX=0"), QStringLiteral("SLEEPY=0"), QStringLiteral("SLEEPREV=3600"),
        QStringLiteral("CanSendMMS=0"), QStringLiteral("CanRevMMS=0"), QStringLiteral("CanRev=0")}
                  .join(QStringLiteral("\r\n"))
                  .toUtf8());
    ini.close();
    TGlobal global(TGlobal::Role::Engine, home);
    Global = &global;
    TStoreConnection store;
    store.connect(global.ConnStr);
    TTableScriptRunner(store).run(QStringLiteral("SQLITE"), QStringLiteral(ZUVO_SQL_DIR));
    store.exec(QStringLiteral("BEGIN"));
    for (int i = 0; i < rows; ++i)
        store.exec(TSqlStatement{
            QStringLiteral("INSERT INTO SendSms (Phone, sContent, ExtCode, Flag) VALUES (?, ?, '01', 0)"),
            {QStringLiteral("13%1").arg(i, 9, 10, QLatin1Char('0')),
             QStringLiteral("c") + QString::number(i / contentRun)}});
    store.exec(QStringLiteral("COMMIT"));
    TDM dm(global);
    TWorkerControl control;
    auto worker = CreateWorker(global.method, control);
    QElapsedTimer timer;
    timer.start();
    worker->Start();
    const TSqlStatement waiting{QStringLiteral("SELECT COUNT(*) FROM SendSms WHERE Flag=0"), {}};
    for (;;) {
        QList<TStoreRecord> r;
        store.select(waiting, r);
        if (!r.isEmpty() && r.first().record().value(0).toLongLong() == 0)
            break;
        QThread::msleep(20);
    }
    const double seconds = timer.elapsed() / 1000.0;
    global.IsStop = true;
    control.ReleaseForStop();
    worker->Terminate();
    worker->Wait();
    store.disconnect();
    sandbox.stop();
    Global = nullptr;
    return rows / seconds;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int rows = argc > 1 ? std::atoi(argv[1]) : 5000;
    const QString method = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QStringLiteral("webservice");
    for (int runLength : {1, 1000}) {
        const double rate = run(rows, method, runLength);
        std::printf("%s, %d rows, %d rows per batch: %.0f rows per second\n",
                    method.toLocal8Bit().constData(), rows, runLength, rate);
    }
    return 0;
}
