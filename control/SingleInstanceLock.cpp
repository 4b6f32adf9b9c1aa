#include "SingleInstanceLock.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

TSingleInstanceLock::TSingleInstanceLock(const QString& folder, const QString& name)
    : m_path(QDir(folder).filePath(name))
{
}

TSingleInstanceLock::~TSingleInstanceLock()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

TSingleInstanceLock::Result TSingleInstanceLock::Acquire()
{
    if (m_fd >= 0)
        return Result::Acquired;
    QDir().mkpath(QFileInfo(m_path).absolutePath());
    // O_CLOEXEC: a child started by this process must not inherit, and so keep, the lock. Read-only is
    // enough for flock, so a lock file left by another user (an older installation run by root) still
    // serves.
    const int fd = ::open(QFile::encodeName(m_path).constData(), O_RDONLY | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) {
        m_error = QString::fromLocal8Bit(std::strerror(errno));
        return Result::Failed;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        ::close(fd);
        if (error == EWOULDBLOCK)
            return Result::HeldElsewhere;
        m_error = QString::fromLocal8Bit(std::strerror(error));
        return Result::Failed;
    }
    m_fd = fd;
    return Result::Acquired;
}
