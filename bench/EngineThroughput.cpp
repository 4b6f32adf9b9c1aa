// Rows per second of the engine's real loop with its own pauses set to zero (worker thread, SQLite store
// on disk, outcome journal, the sandbox over loopback) side by side with the bare loop (BareLoop.h) on
// the same machine, alternating, for distinct contents (one row per batch) and for runs of equal content
// (one batch per page of QueryCnt = 500 rows). Prints every round's figures and their medians.
//
//   engine_throughput [--rows N] [--equal-rows N] [--rounds N] [webservice|soap|socket|all]...
//   defaults: --rows 5000 --equal-rows 100000 --rounds 5 all
//
// With --latency the network case instead: the sandbox holds every call the given milliseconds before
// it answers, as a gateway that far away does, and the engine sends distinct contents with each window
// of calls in flight; printed beside the physical limit of a sender (window / round trip, bounded by the
// bare loop's rate on loopback) and the ratio to it.
//
//   engine_throughput --latency 0,20,50,200 --window 1,4,16 [--rounds N] [webservice|soap|socket]...
//
// With --metrics the cost of watching instead: each round runs the engine with its metrics served on a
// free loopback port (as with MetricsAddr) and read by a scraper five times a second (Prometheus scrapes
// every 15 s or so), then without (MetricsAddr empty), and prints both rates and their ratio.
//
//   engine_throughput --metrics [--rows N] [--equal-rows N] [--rounds N] [webservice|soap|socket|all]...
#include "AccountCipher.h"
#include "BareLoop.h"
#include "EngineMetrics.h"
#include "Global.h"
#include "MetricsServer.h"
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

#include <curl/curl.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <thread>
#include <vector>

#include <sys/resource.h>

namespace {

// The engine's page: the batch select reads QueryCnt rows, and a batch never spans two pages.
constexpr int PageRows = 500;

// --metrics: the engine with its metrics served and scraped against the engine without.
bool compareMetrics = false;

// Reads `url` five times a second until `stop`.
void scrape(const QString& url, const std::atomic<bool>& stop)
{
    CURL* curl = curl_easy_init();
    curl_easy_setopt(curl, CURLOPT_URL, url.toUtf8().constData());
    curl_easy_setopt(
        curl, CURLOPT_WRITEFUNCTION, +[](char*, size_t size, size_t n, void*) { return size * n; });
    while (!stop) {
        curl_easy_perform(curl);
        QThread::msleep(200);
    }
    curl_easy_cleanup(curl);
}

struct TEngineRun
{
    double rate = 0;
    qint64 batches = 0;
    double sandboxBusy = 0; // the sandbox's CPU time over the run's time
};

// CPU seconds of the ended children waited for (the sandbox processes).
double childrenCpuSeconds()
{
    rusage r{};
    ::getrusage(RUSAGE_CHILDREN, &r);
    return r.ru_utime.tv_sec + r.ru_stime.tv_sec + (r.ru_utime.tv_usec + r.ru_stime.tv_usec) / 1e6;
}

// `served`: the metrics are served and scraped while the engine sends.
TEngineRun runEngine(int rows, const QString& method, int contentRun, int window = 1, int latencyMs = 0,
                     bool served = false)
{
    // On the disk, as a program folder is.
    QTemporaryDir dir(QDir::currentPath() + QStringLiteral("/engine-throughput-XXXXXX"));
    const QString home = dir.path() + QLatin1Char('/');
    QDir(home).mkpath(QStringLiteral("Log"));
    const double cpuBefore = childrenCpuSeconds();
    TSandboxProcess sandbox;
    sandbox.addAccount(QStringLiteral("bench"), QStringLiteral("bench1234"), 100000000, 100000000);
    if (latencyMs > 0)
        sandbox.setFault(QStringLiteral("delay"), {{QStringLiteral("ms"), QString::number(latencyMs)},
                                                   {QStringLiteral("count"), QStringLiteral("0")}});
    const QString key = QStringLiteral("qetivazuno");
    QFile ini(home + QStringLiteral("Setting.ini"));
    ini.open(QIODevice::WriteOnly);
    ini.write(QStringList{QStringLiteral("[Setting]"), QStringLiteral("method=") + method,
                          QStringLiteral("URL0=") + sandbox.zuvoWSDescription(),
                          QStringLiteral("URl2=") + sandbox.sservice1Endpoint(),
                          QStringLiteral("URL1=") + sandbox.url(QStringLiteral("/bin")),
                          QStringLiteral("ConnStr=Provider=SQLite;Data Source=store.db"),
                          QStringLiteral("DBTYPE=SQLITE"),
                          QStringLiteral("CorpID=") + EncryptHexText(QStringLiteral("bench"), key),
                          QStringLiteral("CorpPWD=") + EncryptHexText(QStringLiteral("bench1234"), key),
                          QStringLiteral("QUERYCNT=") + QString::number(PageRows), QStringLiteral("SLEEPX=0"),
                          QStringLiteral("SLEEPY=0"), QStringLiteral("SLEEPREV=3600"),
                          QStringLiteral("CanSendMMS=0"), QStringLiteral("CanRevMMS=0"),
                          QStringLiteral("CanRev=0"), QStringLiteral("SendWindow=") + QString::number(window)}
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
    const auto metrics = std::make_shared<TEngineMetrics>(method, global.DBTYPE, QStringLiteral("bench"));
    std::unique_ptr<TMetricsServer> server;
    std::atomic<bool> scrapeStop{false};
    std::thread scraper;
    if (served) {
        server = std::make_unique<TMetricsServer>(QStringLiteral("127.0.0.1:0"), metrics);
        scraper = std::thread([&] { scrape(server->Url(), scrapeStop); });
    }
    auto worker = CreateWorker(global.method, control, *metrics);
    QElapsedTimer timer;
    timer.start();
    worker->Start();
    // An index seek, so that watching costs the engine next to nothing.
    const TSqlStatement waiting{
        QStringLiteral("SELECT COUNT(*) FROM (SELECT ID FROM SendSms WHERE Flag=0 LIMIT 1)"), {}};
    for (;;) {
        QList<TStoreRecord> r;
        store.select(waiting, r);
        if (!r.isEmpty() && r.first().record().value(0).toLongLong() == 0)
            break;
        QThread::msleep(5);
    }
    const double seconds = timer.nsecsElapsed() / 1e9;
    global.IsStop = true;
    control.ReleaseForStop();
    worker->Terminate();
    worker->Wait();
    scrapeStop = true;
    if (scraper.joinable())
        scraper.join();
    // Every batch's rows carry its own answer, the gateway's batch number.
    QList<TStoreRecord> batches;
    store.select(TSqlStatement{QStringLiteral("SELECT COUNT(DISTINCT Status) FROM SendSms"), {}}, batches);
    store.disconnect();
    sandbox.stop();
    Global = nullptr;
    return {rows / seconds, batches.isEmpty() ? 0 : batches.first().record().value(0).toLongLong(),
            (childrenCpuSeconds() - cpuBefore) / seconds};
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n == 0 ? 0 : n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

void runCase(const QString& method, const char* title, int rows, int batchRows, int rounds)
{
    std::printf("\n%s, %s: %d rows, %d rows per batch\n", method.toLocal8Bit().constData(), title, rows,
                batchRows);
    std::printf("%6s %14s %12s %16s %12s %16s %9s %12s\n", "round", "engine rows/s", "bare rows/s",
                "bare+sync rows/s", "engine/bare", "engine/bare+sync", "batches", "sandbox cpu");
    std::vector<double> engine, bare, bareSync, ratio, ratioSync;
    QTemporaryDir dir(QDir::currentPath() + QStringLiteral("/bare-loop-XXXXXX"));
    for (int round = 1; round <= rounds; ++round) {
        const TEngineRun e = runEngine(rows, method, batchRows);
        const double b = RunBareLoop({dir.path(), rows, batchRows, false});
        const double s = RunBareLoop({dir.path(), rows, batchRows, true});
        engine.push_back(e.rate);
        bare.push_back(b);
        bareSync.push_back(s);
        ratio.push_back(e.rate / b);
        ratioSync.push_back(e.rate / s);
        std::printf("%6d %14.0f %12.0f %16.0f %12.2f %16.2f %9lld %11.0f%%\n", round, e.rate, b, s,
                    e.rate / b, e.rate / s, static_cast<long long>(e.batches), 100 * e.sandboxBusy);
        std::fflush(stdout);
    }
    std::printf("%6s %14.0f %12.0f %16.0f %12.2f %16.2f\n", "median", median(engine), median(bare),
                median(bareSync), median(ratio), median(ratioSync));
    std::fflush(stdout);
}

// The engine with its metrics served and scraped, then without, round by round.
void runMetricsCase(const QString& method, const char* title, int rows, int batchRows, int rounds)
{
    std::printf("\n%s, %s: %d rows, %d rows per batch\n", method.toLocal8Bit().constData(), title, rows,
                batchRows);
    std::printf("%6s %16s %16s %9s\n", "round", "served rows/s", "without rows/s", "ratio");
    std::vector<double> served, without, ratio;
    for (int round = 1; round <= rounds; ++round) {
        const double on = runEngine(rows, method, batchRows, 1, 0, true).rate;
        const double off = runEngine(rows, method, batchRows).rate;
        served.push_back(on);
        without.push_back(off);
        ratio.push_back(on / off);
        std::printf("%6d %16.0f %16.0f %9.2f\n", round, on, off, on / off);
        std::fflush(stdout);
    }
    std::printf("%6s %16.0f %16.0f %9.2f\n", "median", median(served), median(without), median(ratio));
    std::fflush(stdout);
}

// Distinct contents (one call per row) at each latency and window, against the limit of a sender.
void runNetworkCases(const QString& method, const QList<int>& latencies, const QList<int>& windows,
                     int rounds)
{
    QTemporaryDir dir(QDir::currentPath() + QStringLiteral("/bare-loop-XXXXXX"));
    std::vector<double> bares;
    for (int round = 0; round < rounds; ++round)
        bares.push_back(RunBareLoop({dir.path(), 2000, 1, false}));
    const double floor = median(bares);
    std::printf("\n%s, distinct contents over a network; bare loop on loopback %.0f rows/s\n",
                method.toLocal8Bit().constData(), floor);
    std::printf("%11s %7s %14s %14s %8s\n", "latency ms", "window", "engine rows/s", "limit rows/s", "ratio");
    for (int latency : latencies) {
        for (int window : windows) {
            const double limit = latency > 0 ? std::min(floor, window * 1000.0 / latency) : floor;
            // About six seconds of sending at the limit, never fewer than a few calls per window.
            const int rows = std::clamp(static_cast<int>(limit * 6), 8 * window, 20000);
            std::vector<double> rates;
            for (int round = 0; round < rounds; ++round)
                rates.push_back(runEngine(rows, method, 1, window, latency).rate);
            const double rate = median(rates);
            std::printf("%11d %7d %14.1f %14.1f %8.2f\n", latency, window, rate, limit, rate / limit);
            std::fflush(stdout);
        }
    }
}

QList<int> numbers(const char* list)
{
    QList<int> out;
    for (const QString& n : QString::fromLatin1(list).split(QLatin1Char(','), Qt::SkipEmptyParts))
        out << n.toInt();
    return out;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    int rows = 5000;
    int equalRows = 100000;
    int rounds = 5;
    QList<int> latencies;
    QList<int> windows{1, 4, 16};
    QStringList methods;
    for (int i = 1; i < argc; ++i) {
        const bool hasValue = i + 1 < argc;
        if (!std::strcmp(argv[i], "--rows") && hasValue)
            rows = std::atoi(argv[++i]);
        else if (!std::strcmp(argv[i], "--equal-rows") && hasValue)
            equalRows = std::atoi(argv[++i]);
        else if (!std::strcmp(argv[i], "--rounds") && hasValue)
            rounds = std::atoi(argv[++i]);
        else if (!std::strcmp(argv[i], "--latency") && hasValue)
            latencies = numbers(argv[++i]);
        else if (!std::strcmp(argv[i], "--window") && hasValue)
            windows = numbers(argv[++i]);
        else if (!std::strcmp(argv[i], "--metrics"))
            compareMetrics = true;
        else if (!std::strcmp(argv[i], "all"))
            methods << QStringLiteral("webservice") << QStringLiteral("soap") << QStringLiteral("socket");
        else if (argv[i][0] != '-')
            methods << QString::fromLocal8Bit(argv[i]);
        else {
            std::fprintf(stderr, "usage: engine_throughput [--rows N] [--equal-rows N] [--rounds N] "
                                 "[--latency MS,... [--window N,...] | --metrics] "
                                 "[webservice|soap|socket|all]...\n");
            return 2;
        }
    }
    if (methods.isEmpty())
        methods << QStringLiteral("webservice") << QStringLiteral("soap") << QStringLiteral("socket");
    if (rows <= 0 || equalRows <= 0 || rounds <= 0)
        return 2;
    try {
        for (const QString& method : methods) {
            if (!latencies.isEmpty()) {
                runNetworkCases(method, latencies, windows, rounds);
                continue;
            }
            const auto run = compareMetrics ? runMetricsCase : runCase;
            run(method, "distinct contents", rows, 1, rounds);
            run(method, "runs of equal content", equalRows, PageRows, rounds);
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "engine_throughput: %s\n", e.what());
        return 1;
    }
    return 0;
}
