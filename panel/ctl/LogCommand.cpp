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
void printFrom(TConsole& console, const QString& path, qint64& offset)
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
    console.Out(text);
    offset += end + 1;
}

int run(TCtlContext& context, const TCommandLine& line)
{
    const bool follow = line.IsSet(QStringLiteral("f"));
    QDate day = QDate::currentDate();
    QString path = LogFilePath(context.settings.AppPath, day);
    if (!follow && !QFile::exists(path)) {
        context.console.Err(QStringLiteral("没有日志"));
        return ExitFailed;
    }
    qint64 offset = 0;
    printFrom(context.console, path, offset);
    while (follow) {
        QThread::msleep(500);
        if (QDate::currentDate() != day) {
            // The rest of yesterday's file, then today's from its start.
            printFrom(context.console, path, offset);
            day = QDate::currentDate();
            path = LogFilePath(context.settings.AppPath, day);
            offset = 0;
        }
        printFrom(context.console, path, offset);
    }
    return ExitOk;
}

} // namespace

QList<TCommand> LogCommands()
{
    return {{.name = QStringLiteral("log"),
             .description = QStringLiteral("prints today's log"),
             .options = {{.name = QStringLiteral("f"),
                          .description = QStringLiteral("follows the log as it grows, across midnight")}},
             .run = &run}};
}
