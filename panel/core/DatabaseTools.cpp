/*
 * Handles the settings dialog's database buttons. Each button checks its input with messages that
 * end the action, then opens a TStoreConnection inside the runner and reports the outcome through
 * the prompt. From the caller's side the runner returns only when the work is done, and results
 * leave the work only through captured variables that are read after it returns.
 */
#include "DatabaseTools.h"

#include "ConnectionString.h"
#include "SettingsForm.h"
#include "StoreConnection.h"
#include "TableScriptRunner.h"

#include <QFileInfo>

// The default runner calls the work at once on the caller's thread.
TDatabaseTools::TDatabaseTools(const QString& appPath, TPrompt& prompt)
    : m_appPath(appPath), m_prompt(prompt), m_runner([](const std::function<void()>& work) { work(); })
{
}

void TDatabaseTools::TestConnection(QString& connStr)
{
    connStr = connStr.trimmed();
    if (connStr.isEmpty())
        ShowInfo(m_prompt, QStringLiteral("请先设置数据库连接"), true);
    // Testing creates nothing: SQLite would make an empty database of a mistyped file name. Only the
    // table creation may create the file.
    const TStoreTarget target = TConnectionString::Resolve(connStr, m_appPath);
    // Names starting with ":", such as ":memory:", are not files and skip this check.
    if (target.driver == QLatin1String("QSQLITE") && !target.databaseName.startsWith(QLatin1Char(':')) &&
        !QFileInfo(target.databaseName).isFile())
        ShowInfo(m_prompt, QStringLiteral("数据库连接错误:数据库文件不存在 ") + target.databaseName, true);
    bool connected = false;
    QString error;
    // The connection is opened and destroyed inside the work, so it lives entirely on the runner's
    // thread.
    m_runner([&] {
        TStoreConnection conn;
        connected = conn.connect(connStr, m_appPath);
        error = conn.lastError().text;
    });
    if (!connected)
        ShowInfo(m_prompt, QStringLiteral("数据库连接错误:") + error, true);
    ShowInfo(m_prompt, QStringLiteral("数据库连接成功"));
}

bool TDatabaseTools::CreateTables(const QString& dbType, bool listed, QString& connStr)
{
    if (!listed || !IsListedDatabaseType(dbType))
        ShowInfo(m_prompt, QStringLiteral("请选择数据库类型"), true);
    if (!AskConfirm(m_prompt,
                    QStringLiteral("如果数据库有SendSms，GetSms,SendMms,GetMms表将被删除，是否继续?")))
        return false;
    connStr = connStr.trimmed();
    if (connStr.isEmpty())
        ShowInfo(m_prompt, QStringLiteral("请先设置数据库连接"), true);
    bool connected = false;
    QString connectError;
    TTableScriptResult result;
    // One connection for the test and the scripts, opened and used on the runner's thread.
    m_runner([&] {
        TStoreConnection conn;
        connected = conn.connect(connStr, m_appPath);
        if (!connected) {
            connectError = conn.lastError().text;
            return;
        }
        result = TTableScriptRunner(conn).run(dbType, SqlFolder());
    });
    if (!connected)
        ShowInfo(m_prompt, QStringLiteral("数据库连接错误:") + connectError, true);
    ShowInfo(m_prompt, result.message);
    // Only a created outcome counts; a missing or failed script has still shown its message above.
    return result.outcome == TTableScriptResult::Outcome::Created;
}
