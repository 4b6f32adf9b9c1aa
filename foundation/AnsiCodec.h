#pragma once
// The process's "ANSI code page": the byte encoding of log lines, account cipher text and MD5 input.

#include <QByteArray>
#include <QString>

// UTF-8 unless Setting.ini names another code page (for example GBK, to share files and gateways with
// Windows installations). The settings loader sets it once at start-up; it applies to the whole process.
void SetAnsiCodePage(const QString& name);
QString AnsiCodePage();

// Tells whether iconv knows the code page.
bool IsKnownCodePage(const QString& name);

// Text to bytes in the ANSI code page; characters the code page cannot hold become '?'.
QByteArray ToAnsi(const QString& text);
// Bytes in the ANSI code page to text; byte sequences that are not valid become U+FFFD.
QString FromAnsi(const QByteArray& bytes);

// The same conversions with an explicit code page.
QByteArray ToCodePage(const QString& text, const QString& codePage);
QString FromCodePage(const QByteArray& bytes, const QString& codePage);
