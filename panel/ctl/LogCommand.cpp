// zuvoctl log [-f]
#include "AnsiCodec.h"
#include "Command.h"
#include "DailyLog.h"
#include "Global.h"

#include <QDate>
#include <QFile>
#include <QThread>

namespace {

// Prints the whole lines of `path` from `offset` on and moves `offset` past them; a line still being
// written waits for its end.
void printFrom(const QString& path, qint64& offset)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return;
    if (file.size() < offset)
        offset = 0;
    if (!file.seek(offset))
        return;
    const QByteArray bytes = file.readAll();
    const qsizetype end = bytes.lastIndexOf('\n');
    if (end < 0)
        return;
    QString text = FromAnsi(bytes.left(end + 1));
    text.remove(QLatin1Char('\r'));
    text.chop(1);
    PrintOut(text);
    offset += end + 1;
}

} // namespace

int RunLog(TCtlContext& context, const QStringList& arguments)
{
    const bool follow = arguments == QStringList{QStringLiteral("-f")};
    if (!arguments.isEmpty() && !follow)
        return UsageError(*FindCommand(QStringLiteral("log")), QStringLiteral("unknown argument"));
    QDate day = QDate::currentDate();
    QString path = LogFilePath(context.settings.AppPath, day);
    if (!follow && !QFile::exists(path)) {
        PrintErr(QStringLiteral("没有日志"));
        return ExitFailed;
    }
    qint64 offset = 0;
    printFrom(path, offset);
    while (follow) {
        QThread::msleep(500);
        if (QDate::currentDate() != day) {
            // The rest of yesterday's file, then today's from its start.
            printFrom(path, offset);
            day = QDate::currentDate();
            path = LogFilePath(context.settings.AppPath, day);
            offset = 0;
        }
        printFrom(path, offset);
    }
    return ExitOk;
}
