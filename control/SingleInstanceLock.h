#pragma once
// One process per program folder: an exclusive flock on a file named after the lock ("QVEngineSvc" for
// the engine, "QVClientEngine" for the panel) in the program folder's run/ folder, held until the
// process exits. The kernel drops the lock when the process dies, so a crash never leaves it behind.

#include <QString>

class TSingleInstanceLock
{
public:
    enum class Result
    {
        Acquired,
        HeldElsewhere,
        Failed
    };

    // `folder` is the runtime folder (created when missing); `name` the lock's name.
    TSingleInstanceLock(const QString& folder, const QString& name);
    ~TSingleInstanceLock();
    TSingleInstanceLock(const TSingleInstanceLock&) = delete;
    TSingleInstanceLock& operator=(const TSingleInstanceLock&) = delete;

    // Takes the lock without waiting. Failed: the lock file cannot be created (ErrorText() tells why).
    Result Acquire();
    QString Path() const { return m_path; }
    QString ErrorText() const { return m_error; }

private:
    QString m_path;
    QString m_error;
    int m_fd = -1;
};
