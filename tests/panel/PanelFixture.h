#pragma once
// A program folder for the panel's tests: settings, a SQLite message store, the engine's service under
// the supervisor backend (the service host with test workers, as real processes), and the desktop's
// folders inside the temporary folder.

#include "Eventually.h"
#include "Prompt.h"
#include "TempFolder.h"

#include <QDateTime>
#include <QStringList>

// Records what the panel says; questions get the answers queued in `answers` (OK when none is left).
class TRecordingPrompt : public TPrompt
{
public:
    QStringList infos;
    QStringList questions;
    QList<bool> answers;

    void Info(const QString& text) override { infos.append(text); }
    bool Confirm(const QString& text) override
    {
        questions.append(text);
        return answers.isEmpty() ? true : answers.takeFirst();
    }
};

class PanelTest : public TempFolderTest
{
protected:
    void SetUp() override;
    void TearDown() override;

    // Setting.ini with a SQLite store "store.db" and, when `account` is set, an account; then loads the
    // panel's settings object.
    TGlobal& configure(bool account = true, bool store = true);
    // The four message tables in store.db.
    void createStore() const;
    // Runs statements on store.db (through the sqlite3 program, as an application would).
    void storeSql(const QString& sql) const;
    // The engine's executable in the program folder (the service host with test workers).
    void placeEngine() const;
    // Registers the service for this folder with the supervisor backend.
    void installService() const;
    // Starts the service and waits until it runs.
    void startService() const;
    QString status() const;
    // The pid of the running engine, 0 when none.
    qint64 enginePid() const;
    // The texts of today's log lines, without their time stamps.
    QStringList logTexts() const;
    static QString sqliteTime(const QDateTime& when);

    QString unitDir() const { return appPath() + QStringLiteral("units"); }
    TRecordingPrompt prompt;
};
