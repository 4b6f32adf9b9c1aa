#pragma once
// A program folder with a real SQLite store, the sandbox gateway as a real process and one engine worker
// running the real loop on its own thread, with every wait time-scaled.

#include "EngineMetrics.h"
#include "SandboxProcess.h"
#include "StoreConnection.h"
#include "TDM.h"
#include "TempFolder.h"
#include "Worker.h"
#include "WorkerControl.h"

#include <QDateTime>
#include <functional>
#include <memory>

class EngineFixture : public TempFolderTest
{
protected:
    static constexpr const char* Corp = "corp01";
    static constexpr const char* Password = "pass1234";

    void SetUp() override;
    void TearDown() override;

    // Writes Setting.ini for `method` against the sandbox (plus `extra` lines), loads it, creates the store
    // tables and the data module. `backend` "sqlite" is a file in the program folder, "mariadb" the test
    // server named by ZUVO_TEST_MYSQL_CONNSTR, "postgres" the one named by ZUVO_TEST_PG_CONNSTR (the test
    // is skipped without it, or fails when the test run requires the servers).
    void configure(const QString& method, const QStringList& extra = {},
                   const QString& backend = QStringLiteral("sqlite"));
    // Runs an SQL text on the test's own connection to the store; fails the test on an error.
    void sql(const QString& text, const QVariantList& values = {});
    // A switch in the store that makes the statements of `event` (for example "INSERT ON GetSms") fail
    // with "store broken" while it is on; it starts on.
    void breakStore(const QString& event);
    void repairStore() { sql(QStringLiteral("DELETE FROM Breaker")); }
    qint64 scalar(const QString& text);
    QList<TStoreRecord> rows(const QString& text);
    void insertSms(const QString& phone, const QString& content, const QVariant& delay = {},
                   const QString& ext = QStringLiteral("01"));
    void insertMms(const QString& phone, const QString& title, const QByteArray& content);

    // Rows of SendSms still waiting.
    qint64 waiting();
    // The start of the outcome line of a batch: "WS 发送", "SOAP 发送", "发送".
    static QString sendPrefix(const QString& method);

    void startWorker();
    void stopWorker();
    // Polls `done` until it holds or `seconds` pass.
    bool waitFor(const std::function<bool()>& done, int seconds = 60);
    // Today's log lines of the program folder.
    QStringList logLines() const;
    bool logHas(const QString& text) const;
    // The sandbox's journal entries (one per phone) of the account.
    QJsonArray journal() { return sandbox->journal(QString::fromLatin1(Corp)); }

    std::unique_ptr<TSandboxProcess> sandbox;
    std::unique_ptr<TDM> dm;
    TStoreConnection store;
    TWorkerControl control;
    // The figures the worker feeds (those of the test's whole run).
    TEngineMetrics metrics{QStringLiteral("test"), QStringLiteral("SQLITE"), QStringLiteral("0")};
    std::unique_ptr<TWorker> worker;
};
