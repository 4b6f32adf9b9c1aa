// zuvo-sandbox: a local gateway on 127.0.0.1 for trying the system and for tests.
#include "Global.h"
#include "TBinFraming.h"
#include "TSandboxServer.h"
#include "TSandboxStore.h"
#include "TextUtils.h"

#include <QCoreApplication>
#include <QStringList>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <malloc.h>
#include <pthread.h>
#include <thread>

namespace {

int usage()
{
    std::fputs(
        "usage: zuvo-sandbox --port N [--db FILE] [--ns URI] [--account CORP:PASSWORD[:SMS[:MMS]]]...\n"
        "                    [--bin-framing NAME] [--bin-key TEXT]\n"
        "  --port N     loopback port to listen on (0: any free port)\n"
        "  --db FILE    SQLite file of accounts, journal and queues (default zuvo-sandbox.db)\n"
        "  --ns URI     namespace of both SOAP services (default http://tempuri.org/)\n"
        "  --account    seeds a registered account (default balances 1000 SMS, 100 MMS)\n"
        "  --tls-cert FILE --tls-key FILE   serve HTTPS with this PEM certificate and key\n"
        "  --bin-framing NAME  framing of the binary channel /bin (default dec3, see BinFraming)\n"
        "  --bin-key TEXT      key text of the binary channel (default: the clients' default BinKey)\n",
        stderr);
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    // Memory freed by one call is kept for the next: every answer of the binary channel compresses with a
    // fresh zlib state of about 256 KiB, which the allocator would otherwise hand back to the system and
    // fault in again, page by page, on the next call.
    mallopt(M_MMAP_THRESHOLD, 8 * 1024 * 1024);
    mallopt(M_TRIM_THRESHOLD, 64 * 1024 * 1024);
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    int port = -1;
    QString db = QStringLiteral("zuvo-sandbox.db");
    QString ns = QStringLiteral("http://tempuri.org/");
    QStringList accounts;
    QString tlsCert;
    QString tlsKey;
    QString binFraming = QLatin1String(TBinFraming::DefaultName);
    QString binKey = QLatin1String(TGlobal::DefaultBinKey);
    for (qsizetype i = 1; i < args.size(); ++i) {
        const QString& a = args[i];
        const bool hasValue = i + 1 < args.size();
        if (a == QLatin1String("--port") && hasValue)
            port = args[++i].toInt();
        else if (a == QLatin1String("--db") && hasValue)
            db = args[++i];
        else if (a == QLatin1String("--ns") && hasValue)
            ns = args[++i];
        else if (a == QLatin1String("--tls-cert") && hasValue)
            tlsCert = args[++i];
        else if (a == QLatin1String("--tls-key") && hasValue)
            tlsKey = args[++i];
        else if (a == QLatin1String("--bin-framing") && hasValue)
            binFraming = args[++i];
        else if (a == QLatin1String("--bin-key") && hasValue)
            binKey = args[++i];
        else if (a == QLatin1String("--account") && hasValue)
            accounts.append(args[++i]);
        else
            return usage();
    }
    if (port < 0 || port > 65535 || tlsCert.isEmpty() != tlsKey.isEmpty() ||
        !TBinFraming::create(binFraming, binKey))
        return usage();

    // Signals are taken by a thread of their own; the server threads never see them.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    // A write past the file size limit fails that call of the store, which says so, rather than ending
    // the sandbox.
    std::signal(SIGXFSZ, SIG_IGN);

    try {
        TSandboxStore store(db);
        for (const QString& entry : accounts) {
            const QStringList f = entry.split(QLatin1Char(':'));
            TSandboxAccount account;
            account.corpId = f.value(0);
            account.pwdMd5 = Md5Hex(f.value(1));
            account.smsBalance = f.size() > 2 ? f[2].toLongLong() : 1000;
            account.mmsBalance = f.size() > 3 ? f[3].toLongLong() : 100;
            store.putAccount(account);
        }
        TSandboxServer server(store, ns, tlsCert, tlsKey);
        server.setBinFraming(binFraming, binKey);
        if (!server.isValid()) {
            std::fputs("zuvo-sandbox: cannot load the TLS certificate or key\n", stderr);
            return 1;
        }
        const int bound = server.bind(port);
        if (bound < 0) {
            std::fprintf(stderr, "zuvo-sandbox: cannot listen on 127.0.0.1:%d\n", port);
            return 1;
        }
        std::atomic<bool> served{false};
        std::thread stopper([&server, &served, stopSignals] {
            int signal = 0;
            sigwait(&stopSignals, &signal);
            server.stop();
            // Idle keep-alive connections hold the server's workers for their whole timeout; every
            // answer is already committed to the store, so a stop does not wait for them.
            for (int i = 0; i < 20 && !served; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            if (!served)
                std::_Exit(0);
        });
        std::printf("zuvo-sandbox listening on %s://127.0.0.1:%d\n", tlsCert.isEmpty() ? "http" : "https",
                    bound);
        std::fflush(stdout);
        server.listen();
        served = true;
        // The server also ends when its socket fails; wake the signal thread so it can be joined.
        pthread_kill(stopper.native_handle(), SIGTERM);
        stopper.join();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "zuvo-sandbox: %s\n", e.what());
        return 1;
    }
    return 0;
}
