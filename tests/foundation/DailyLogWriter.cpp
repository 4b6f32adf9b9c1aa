// A second process appending to the daily log, for the tests of lines written by several processes:
//   daily_log_writer FOLDER yyyy-MM-dd TAG COUNT LENGTH
// writes COUNT lines "TAG NUMBER xxx..." of LENGTH characters to the day's file of the program folder.
#include "DailyLog.h"
#include "Global.h"

#include <QCoreApplication>

#include <cstdlib>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 6)
        return 2;
    TGlobal global(TGlobal::Role::Panel, QString::fromLocal8Bit(argv[1]));
    Global = &global;
    const QDateTime at(QDate::fromString(QString::fromLatin1(argv[2]), Qt::ISODate), QTime(12, 0, 0));
    const QString tag = QString::fromLatin1(argv[3]);
    const int count = std::atoi(argv[4]);
    const int length = std::atoi(argv[5]);
    for (int i = 0; i < count; ++i) {
        QString text = tag + QLatin1Char(' ') + QString::number(i) + QLatin1Char(' ');
        text += QString(length - text.size(), QLatin1Char('x'));
        WriteLogAt(at, text);
    }
    Global = nullptr;
    return 0;
}
