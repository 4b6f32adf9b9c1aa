#include "IncomingSpool.h"

#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace {
constexpr quint32 SpoolMagic = 0x5A535031; // "ZSP1"
}

TIncomingSpool::TIncomingSpool(QString path) : m_path(std::move(path))
{
    QDir().mkpath(QFileInfo(m_path).absolutePath());
}

QList<TIncomingRow> TIncomingSpool::Load() const
{
    QList<TIncomingRow> rows;
    QFile f(m_path);
    if (!f.open(QIODevice::ReadOnly))
        return rows;
    QDataStream in(&f);
    in.setVersion(QDataStream::Qt_6_4);
    quint32 magic = 0;
    in >> magic;
    if (magic != SpoolMagic)
        return rows;
    in >> rows;
    if (in.status() != QDataStream::Ok)
        rows.clear();
    return rows;
}

namespace {

// Writes `data` to `path` (created 0600, truncated) and forces it to the disk; false on any failed
// write, sync or close, so that a full disk is seen here and not later as a short file.
bool writeSynced(const QString& path, const QByteArray& data)
{
    const int fd =
        ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    bool ok = true;
    for (qsizetype done = 0; ok && done < data.size();) {
        const ssize_t n = ::write(fd, data.constData() + done, static_cast<size_t>(data.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        ok = n > 0;
        done += ok ? n : 0;
    }
    ok = ok && ::fdatasync(fd) == 0;
    return ::close(fd) == 0 && ok;
}

} // namespace

bool TIncomingSpool::Save(const QList<TIncomingRow>& rows) const
{
    if (rows.isEmpty())
        return !QFile::exists(m_path) || QFile::remove(m_path);
    QByteArray data;
    {
        QDataStream out(&data, QIODevice::WriteOnly);
        out.setVersion(QDataStream::Qt_6_4);
        out << SpoolMagic << rows;
        if (out.status() != QDataStream::Ok)
            return false;
    }
    // The new rows replace the file only once they are wholly on disk: a failure keeps the old file.
    const QString temporary = TemporaryPath();
    if (!writeSynced(temporary, data))
        return false;
    if (::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(m_path).constData()) != 0)
        return false;
    // The rename itself reaches the disk with the folder.
    const int dir =
        ::open(QFile::encodeName(QFileInfo(m_path).absolutePath()).constData(), O_RDONLY | O_CLOEXEC);
    if (dir >= 0) {
        const bool synced = ::fsync(dir) == 0;
        ::close(dir);
        Q_UNUSED(synced); // the rows are in the file already; a folder sync failure loses nothing now
    }
    return true;
}

bool TIncomingSpool::CanWrite() const
{
    // Room for as much as one receive brings at least, taken from the file system and handed back at
    // once: no data is written, so a check before every receive costs the disk nothing.
    const QByteArray temporary = QFile::encodeName(TemporaryPath());
    const int fd = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    bool ok = ::posix_fallocate(fd, 0, 64 * 1024) == 0;
    ok = ::ftruncate(fd, 0) == 0 && ok;
    return ::close(fd) == 0 && ok;
}
