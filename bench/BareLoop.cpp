/*
 * Measures the least work a sender must do per batch, as a baseline rate. It creates a fresh
 * SQLite store with the engine's table scripts and `rows` waiting rows, builds one SOAP submission
 * per batch in advance, and starts an in-process HTTP server on a loopback port that returns one
 * fixed reply. Only the send loop is timed. Each pass POSTs a body over one reused libcurl handle,
 * optionally appends and fdatasyncs a journal line, and marks the batch's ID range with a prepared
 * UPDATE. The request bodies and the UPDATE ranges both take the row IDs to be 1..rows in insert
 * order.
 */
#include "BareLoop.h"

#include "SoapXml.h"
#include "StoreConnection.h"
#include "TableScriptRunner.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QFile>

#include <curl/curl.h>
#include <httplib.h>
#include <sqlite3.h>

#include <fcntl.h>
#include <unistd.h>

#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

// Shared by the request builder and the server's reply, so both sides agree on the SOAP namespace.
const QString Namespace = QStringLiteral("http://tempuri.org/");
// Used both as the server's only route and in the client URL.
const char* const Path = "/WSS/ZuvoWS.asmx";

// Answers every POST with the reply the sandbox gives an accepted BatchSend2, built once.
class TTrivialServer
{
public:
    // The reply is built once, so each request costs the server only a copy of `reply_`.
    TTrivialServer()
    {
        const QByteArray xml = BuildDocLiteralResponse(
            TSoapVersion::Soap12, Namespace, QStringLiteral("BatchSend2"), QStringLiteral("1000001"));
        reply_ = xml.toStdString();
        // Without it, Nagle's algorithm and delayed acknowledgements hold every answer about 40 ms.
        http_.set_tcp_nodelay(true);
        // A high limit lets the single libcurl connection carry every batch, with no reconnect
        // partway through a run.
        http_.set_keep_alive_max_count(1000000);
        http_.Post(Path, [this](const httplib::Request&, httplib::Response& res) {
            res.set_header("Cache-Control", "private, max-age=0");
            res.set_content(reply_, "application/soap+xml; charset=utf-8");
        });
        // Returns the port the system chose; zero or less means binding failed.
        port_ = http_.bind_to_any_port("127.0.0.1");
        if (port_ <= 0)
            throw std::runtime_error("bare loop: cannot bind a loopback port");
        // Bound and listening already: a connection made before the thread accepts it waits in the backlog.
        thread_ = std::thread([this] { http_.listen_after_bind(); });
    }
    // The handler captures `this`, so the server must be stopped and its thread joined before the
    // members go. Without stop(), listen_after_bind never returns and join() blocks.
    ~TTrivialServer()
    {
        http_.stop();
        thread_.join();
    }
    int port() const { return port_; }

private:
    httplib::Server http_;
    std::string reply_;
    std::thread thread_;
    int port_ = 0;
};

// The libcurl write callback. Returning anything other than size*count makes libcurl abort the
// transfer with an error.
size_t collect(char* data, size_t size, size_t count, void* out)
{
    static_cast<std::string*>(out)->append(data, size * count);
    return size * count;
}

// `expected` lets a step demand SQLITE_DONE instead of SQLITE_OK; any other code throws with the
// connection's message.
void check(int rc, sqlite3* db, int expected = SQLITE_OK)
{
    if (rc != expected)
        throw std::runtime_error(std::string("bare loop: ") + sqlite3_errmsg(db));
}

// The store's tables as the engine's own scripts create them, with `rows` waiting SMS rows.
void createStore(const QString& file, const QString& sqlDir, int rows)
{
    {
        // The block closes the engine's connection before sqlite3 opens the same file directly.
        TStoreConnection store;
        if (!store.connect(QStringLiteral("Provider=SQLite;Data Source=") + file))
            throw std::runtime_error("bare loop: cannot create the store");
        TTableScriptRunner(store).run(QStringLiteral("SQLITE"), sqlDir);
        store.disconnect();
    }
    sqlite3* db = nullptr;
    check(sqlite3_open(QFile::encodeName(file).constData(), &db), db);
    // A single transaction around all inserts, so there is one commit instead of one per row.
    check(sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), db);
    sqlite3_stmt* insert = nullptr;
    check(sqlite3_prepare_v2(db,
                             "INSERT INTO SendSms (Phone, sContent, ExtCode, Flag) VALUES (?1, ?2, '01', 0)",
                             -1, &insert, nullptr),
          db);
    for (int i = 0; i < rows; ++i) {
        // For example, i = 42 gives "13000000042": "13" followed by nine zero-padded digits.
        const QByteArray phone = QByteArray("13") + QByteArray::number(i).rightJustified(9, '0');
        // SQLITE_TRANSIENT because `phone` dies at the end of each pass; the literal "c" can stay
        // static.
        sqlite3_bind_text(insert, 1, phone.constData(), static_cast<int>(phone.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(insert, 2, "c", 1, SQLITE_STATIC);
        check(sqlite3_step(insert), db, SQLITE_DONE);
        // Reset lets the same statement be stepped again with new bindings.
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db);
    sqlite3_close(db);
}

} // namespace

double RunBareLoop(const TBareLoopOptions& o)
{
    const QString file = o.folder + QStringLiteral("/bare.db");
    // Removing a store left by an earlier run keeps the IDs starting at 1.
    QFile::remove(file);
    createStore(file, QStringLiteral(ZUVO_SQL_DIR), o.rows);

    // One submission per batch, built beforehand: the loop itself only sends them.
    std::vector<std::string> bodies;
    // With rows = 5 and batchRows = 2, `first` takes the values 1, 3 and 5, giving batches {1,2},
    // {3,4} and {5}. Phones use id − 1 to match createStore's i.
    for (int first = 1; first <= o.rows; first += o.batchRows) {
        QStringList phones;
        for (int id = first; id < first + o.batchRows && id <= o.rows; ++id)
            phones << QStringLiteral("13%1").arg(id - 1, 9, 10, QLatin1Char('0'));
        bodies.push_back(BuildDocLiteralRequest(Namespace, QStringLiteral("BatchSend2"),
                                                {{QStringLiteral("CorpID"), QStringLiteral("bench")},
                                                 {QStringLiteral("Pwd"), QStringLiteral("bench1234")},
                                                 {QStringLiteral("Mobile"), phones.join(QLatin1Char(','))},
                                                 {QStringLiteral("Content"), QStringLiteral("c")},
                                                 {QStringLiteral("Cell"), QStringLiteral("01")},
                                                 {QStringLiteral("SendTime"), QString()}})
                             .toStdString());
    }

    TTrivialServer server;
    sqlite3* db = nullptr;
    check(sqlite3_open(QFile::encodeName(file).constData(), &db), db);
    // Waits up to 5000 ms on a locked database instead of failing at once with SQLITE_BUSY.
    sqlite3_busy_timeout(db, 5000);
    check(sqlite3_exec(db, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr), db);
    check(sqlite3_exec(db, "PRAGMA synchronous=NORMAL", nullptr, nullptr, nullptr), db);
    sqlite3_stmt* update = nullptr;
    check(sqlite3_prepare_v2(db,
                             "UPDATE SendSms SET Flag=1,Status=?1,SendDate=datetime('now','localtime') "
                             "WHERE ID BETWEEN ?2 AND ?3",
                             -1, &update, nullptr),
          db);
    int flushFd = -1;
    if (o.flush) {
        // O_TRUNC starts each run's journal empty; O_APPEND puts every line at the end.
        flushFd = ::open(QFile::encodeName(o.folder + QStringLiteral("/bare.journal")).constData(),
                         O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, 0600);
        if (flushFd < 0)
            throw std::runtime_error("bare loop: cannot open the flushed file");
    }

    CURL* curl = curl_easy_init();
    const std::string url = "http://127.0.0.1:" + std::to_string(server.port()) + Path;
    curl_slist* headers = curl_slist_append(
        nullptr,
        "Content-Type: application/soap+xml; charset=utf-8; action=\"http://tempuri.org/BatchSend2\"");
    // An empty "Expect:" header stops libcurl from sending Expect: 100-continue for larger bodies,
    // which would add a wait to each call.
    headers = curl_slist_append(headers, "Expect:");
    std::string answer;
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, collect);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &answer);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);

    QElapsedTimer timer;
    timer.start();
    int first = 1;
    for (const std::string& body : bodies) {
        answer.clear();
        // libcurl does not copy POSTFIELDS, so `body` must stay alive through perform; `bodies`
        // outlives the loop.
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.data());
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, static_cast<long>(body.size()));
        long status = 0;
        if (curl_easy_perform(curl) != CURLE_OK ||
            curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status) != CURLE_OK || status != 200)
            throw std::runtime_error("bare loop: the call failed");
        // For rows = 5 and batchRows = 2, the last batch has first = 5, so last = min(6, 5) = 5.
        const int last = std::min(first + o.batchRows - 1, o.rows);
        if (flushFd >= 0) {
            const std::string line = std::to_string(first) + '-' + std::to_string(last) + " 1000001\n";
            // For example, "1-2 1000001\n". The line is written and synced before the UPDATE, as a
            // journaling sender would do.
            if (::write(flushFd, line.data(), line.size()) != static_cast<ssize_t>(line.size()) ||
                ::fdatasync(flushFd) != 0)
                throw std::runtime_error("bare loop: cannot flush");
        }
        sqlite3_bind_text(update, 1, "1000001", -1, SQLITE_STATIC);
        sqlite3_bind_int64(update, 2, first);
        sqlite3_bind_int64(update, 3, last);
        check(sqlite3_step(update), db, SQLITE_DONE);
        sqlite3_reset(update);
        // Advances to the next batch's first ID, following the same ranges as the body-building
        // loop.
        first = last + 1;
    }
    // The clock stops before cleanup, so teardown is not counted in the rate.
    const double seconds = timer.nsecsElapsed() / 1e9;

    curl_easy_cleanup(curl);
    curl_slist_free_all(headers);
    if (flushFd >= 0)
        ::close(flushFd);
    sqlite3_finalize(update);
    sqlite3_close(db);
    return o.rows / seconds;
}
