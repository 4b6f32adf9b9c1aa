#pragma once
// Creates the four message tables by running the table scripts of a database kind from the sql folder.

#include <QString>
#include <QStringList>

class TStoreConnection;

struct TTableScriptResult
{
    enum class Outcome
    {
        Created,
        Failed,
        MissingFiles
    };
    Outcome outcome = Outcome::Created;
    // What the settings dialog shows: "创建表成功", "创建表失败:" + the error, or "sql文件不存在".
    QString message;
    // The script files run, in order, including a failing one.
    QStringList executed;
};

class TTableScriptRunner
{
public:
    // Runs on `connection`, which must be connected.
    explicit TTableScriptRunner(TStoreConnection& connection) : m_connection(connection) {}

    // With `dbType` T and the folder `sqlFolder`: when T.sql exists, runs it alone, dropping nothing.
    // Otherwise T1.sql to T4.sql must all exist; the four tables and the engine's own two are dropped (errors
    // ignored) and T1.sql to T20.sql run in number order, a missing number skipped, the first failure ending
    // the run. File names are compared without regard to case.
    TTableScriptResult run(const QString& dbType, const QString& sqlFolder);

    // The path of `fileName` in `folder` compared without regard to case; empty when there is none.
    static QString FindScript(const QString& folder, const QString& fileName);

    static constexpr int MaxNumberedScripts = 20;

private:
    // Runs every statement of one script file; the error text on failure, empty on success.
    QString runScript(const QString& path);

    TStoreConnection& m_connection;
};
