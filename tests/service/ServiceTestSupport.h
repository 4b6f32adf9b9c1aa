#pragma once
// Helpers of the service tests: the settings of an engine and its log; waiting for a condition.

#include <QString>
#include <QStringList>

#include "Eventually.h"

#include <functional>

// Setting.ini lines with an account, a connection string and a transport (empty values left out).
QStringList EngineSettings(const QString& corpId, const QString& corpPwd, const QString& connStr,
                           const QString& method = QStringLiteral("webservice"));
// A connection string whose server never answers: a real worker retries it for ever.
QString UnreachableConnStr();
// The texts of every log line of the program folder, without their time stamps, in file order.
QStringList LogTexts(const QString& appPath);
// How many log texts start with `prefix`.
int CountLog(const QString& appPath, const QString& prefix);
