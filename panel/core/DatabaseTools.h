#pragma once
// The settings dialog's database buttons without widgets: testing the connection string and creating
// the four message tables from the program folder's table scripts.

#include "Prompt.h"

#include <QString>

#include <functional>

class TDatabaseTools
{
public:
    // Runs a piece of work and returns when it is done. The tray program runs it on a worker thread and
    // keeps its window painted meanwhile; by default it runs at once.
    using TRunner = std::function<void(const std::function<void()>&)>;

    // `appPath` is the program folder with a trailing "/" (relative SQLite files and sql/ lie there).
    TDatabaseTools(const QString& appPath, TPrompt& prompt);
    void SetRunner(TRunner runner) { m_runner = std::move(runner); }

    // The test button: `connStr` is trimmed in place; "请先设置数据库连接" and "数据库连接错误:" + message
    // end the action, else "数据库连接成功". It creates nothing: a SQLite file that is not there is an
    // error.
    void TestConnection(QString& connStr);
    // The create-tables button for the database type `dbType` (`listed`: an item of the list is chosen):
    // "请选择数据库类型", the drop question, the connection test, then the single or numbered scripts of
    // sql/ with "创建表成功", "创建表失败:" + message or "sql文件不存在". Returns whether the tables were
    // created.
    bool CreateTables(const QString& dbType, bool listed, QString& connStr);

    QString SqlFolder() const { return m_appPath + QStringLiteral("sql"); }

private:
    QString m_appPath;
    TPrompt& m_prompt;
    TRunner m_runner;
};
