#pragma once
// The log view's text: the end of a daily log file, decoded from the ANSI code page.

#include <QString>

#include <optional>

// The last `maxBytes` bytes of the file at `path` (the whole file when it is shorter), up to the first
// NUL byte, decoded from the process's ANSI code page; the first character may be cut. Nothing when
// the file is missing or cannot be read.
std::optional<QString> ReadLogTail(const QString& path, qint64 maxBytes = 1000);

// The last non-empty line of the file at `path`, read from its end; empty when there is none.
QString LastLogLine(const QString& path);
