/*
 * Creates the message tables by running SQL script files one statement at a time on a connected
 * TStoreConnection. run() picks either a single script named after the database kind or a numbered
 * series. FindScript locates each file without regard to case, and runScript strips a UTF-8 byte
 * order mark, splits the text and stops at the first failing statement. The result carries the
 * outcome, the dialog's message and every file that was run.
 */
#include "TableScriptRunner.h"

#include "SqlScript.h"
#include "StoreConnection.h"

#include <QDir>
#include <QFile>

namespace {

TTableScriptResult failed(TTableScriptResult result, const QString& error)
{
    result.outcome = TTableScriptResult::Outcome::Failed;
    result.message = QStringLiteral("创建表失败:") + error;
    return result;
}

} // namespace

QString TTableScriptRunner::FindScript(const QString& folder, const QString& fileName)
{
    const QDir dir(folder);
    // Hidden files are listed too, so a script is found whatever its attributes; "MySql.sql"
    // matches a request for "mysql.sql".
    const QStringList entries = dir.entryList(QDir::Files | QDir::Readable | QDir::Hidden);
    for (const QString& entry : entries) {
        if (entry.compare(fileName, Qt::CaseInsensitive) == 0)
            return dir.filePath(entry);
    }
    return {};
}

QString TTableScriptRunner::runScript(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("cannot read %1: %2").arg(QDir::toNativeSeparators(path), file.errorString());
    QByteArray bytes = file.readAll();
    // Without stripping the UTF-8 byte order mark, it would stay at the start of the first
    // statement's text.
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes.remove(0, 3);
    // Drivers run one statement per call (SQLite silently ignores the rest of a longer text), so the
    // script goes statement by statement, stopping at the first failure.
    const QStringList statements = TSqlScript::Split(QString::fromUtf8(bytes));
    for (const QString& statement : statements) {
        // Statements before a failing one have already run; nothing here undoes them.
        if (!m_connection.exec(statement))
            return m_connection.lastError().text;
    }
    return {};
}

TTableScriptResult TTableScriptRunner::run(const QString& dbType, const QString& sqlFolder)
{
    TTableScriptResult result;
    const QString single = FindScript(sqlFolder, dbType + QStringLiteral(".sql"));
    if (!single.isEmpty()) {
        result.executed << single;
        const QString error = runScript(single);
        if (!error.isEmpty())
            return failed(result, error);
        result.message = QStringLiteral("创建表成功");
        return result;
    }

    // Only numbers 1 to 4 are required; a missing one stops the run before anything is dropped.
    for (int i = 1; i <= 4; ++i) {
        if (FindScript(sqlFolder, dbType + QString::number(i) + QStringLiteral(".sql")).isEmpty()) {
            result.outcome = TTableScriptResult::Outcome::MissingFiles;
            result.message = QStringLiteral("sql文件不存在");
            return result;
        }
    }
    // Drop results are ignored because a table may not exist yet.
    for (const char* table : {"SendSms", "GetSms", "SendMms", "GetMms", "ZuvoLease", "ZuvoClaim"})
        m_connection.exec(QStringLiteral("drop table ") + QLatin1String(table));
    // With T1 to T4 and T7 present, those five run in number order and 5, 6 and 8 to 20 are
    // skipped.
    for (int i = 1; i <= MaxNumberedScripts; ++i) {
        const QString path = FindScript(sqlFolder, dbType + QString::number(i) + QStringLiteral(".sql"));
        if (path.isEmpty())
            continue;
        result.executed << path;
        const QString error = runScript(path);
        if (!error.isEmpty())
            return failed(result, error);
    }
    result.message = QStringLiteral("创建表成功");
    return result;
}
