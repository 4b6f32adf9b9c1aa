#pragma once
// The service's pid and state as the running engine records them in run/<service>.state of the program
// folder; the supervisor backend reads them, systemd does not need them.

#include "ServiceState.h"

#include <QString>

#include <optional>

struct TServiceStateRecord
{
    qint64 pid = 0;
    int state = 0;
};

class TServiceStateFile
{
public:
    // `appPath` is the program folder with a trailing "/".
    TServiceStateFile(const QString& appPath, const QString& serviceName);

    QString Path() const { return m_path; }
    // Replaces the file as a whole (a reader never sees half a record); creates run/ when missing.
    bool Write(qint64 pid, TServiceState state) const;
    // The record, or nothing when the file is missing or unreadable. An unknown state number is kept
    // as it is, for the reader to report as unknown.
    std::optional<TServiceStateRecord> Read() const;

private:
    QString m_path;
};

// The program folder's runtime folder, created when missing: AppPath + "run/".
QString RuntimeFolder(const QString& appPath);
