#pragma once
// The daily log: one file per calendar day in the program folder's Log/ folder, shared by both programs.

#include <QDate>
#include <QDateTime>
#include <QString>

// month + "-" + day without leading zeros: "3-7" for 7 March.
QString LogDayName(const QDate& date);
// The log file of a day: AppPath + "Log/" + LogDayName + ".txt".
QString LogFilePath(const QString& appPath, const QDate& date);
// hour:minute:second without leading zeros, a blank, the text: "9:5:3 text".
QString FormatLogLine(const QTime& time, const QString& text);

// Appends one line, stamped with the current local time, to today's file of the global settings'
// program folder, under the log lock. The day's file stays open for the next lines and is left for the
// next day's at the first line of that day. Each line is one append (O_APPEND), whole, so the engine and
// the panel can write to the same file. A file removed underneath is created again at the next line;
// one renamed or replaced is left within a second. A new file gets mode 0660 whatever the umask. Every
// error is swallowed (the line is lost). The Log folder is never created.
void WriteLog(const QString& text);
// As WriteLog, at a given moment.
void WriteLogAt(const QDateTime& when, const QString& text);

// Also copies every line to standard error (the service in the foreground).
void SetLogEcho(bool on);
