/*
 * Builds the inputs and reads back the outputs of the service tests. EngineSettings turns an
 * account, a connection string and a transport into Setting.ini lines, and LogTexts reads every
 * .txt file of the program's Log folder back as bare message texts. CountLog counts those texts by
 * prefix. A test writes the EngineSettings lines, loads them, runs the service and then checks
 * LogTexts or CountLog.
 */
#include "ServiceTestSupport.h"

#include "AccountCipher.h"
#include "Global.h"

#include <QDir>
#include <QFile>

QStringList EngineSettings(const QString& corpId, const QString& corpPwd, const QString& connStr,
                           const QString& method)
{
    // Account and password are stored encrypted as hex text with the program's default cipher key,
    // so the engine can decrypt them when it loads the settings; the connection string and the
    // method are written plain.
    const QString key = QString::fromLatin1(TGlobal::DefaultCipherKey);
    QStringList lines{QStringLiteral("[Setting]")};
    // Each empty argument leaves its key out entirely rather than writing an empty value, which
    // lets a test stand for a missing setting.
    if (!method.isEmpty())
        lines << QStringLiteral("method=") + method;
    if (!corpId.isEmpty())
        lines << QStringLiteral("CorpID=") + EncryptHexText(corpId, key);
    if (!corpPwd.isEmpty())
        lines << QStringLiteral("CorpPWD=") + EncryptHexText(corpPwd, key);
    if (!connStr.isEmpty())
        lines << QStringLiteral("ConnStr=") + connStr;
    return lines;
}

QString UnreachableConnStr()
{
    return QStringLiteral("Provider=MySQL;Server=127.0.0.1;Port=1;Database=x;User ID=u;Password=p");
}

QStringList LogTexts(const QString& appPath)
{
    QStringList texts;
    const QDir folder(appPath + QStringLiteral("Log"));
    // Sorted by name, so the daily files are read in name order and their lines are appended one
    // file after another.
    const QStringList files = folder.entryList({QStringLiteral("*.txt")}, QDir::Files, QDir::Name);
    for (const QString& name : files) {
        QFile file(folder.filePath(name));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QStringList lines =
            QString::fromUtf8(file.readAll()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
        for (const QString& line : lines)
            texts << line.mid(line.indexOf(QLatin1Char(' ')) + 1);
    }
    return texts;
}

int CountLog(const QString& appPath, const QString& prefix)
{
    int count = 0;
    const QStringList texts = LogTexts(appPath);
    for (const QString& text : texts)
        count += text.startsWith(prefix) ? 1 : 0;
    return count;
}
