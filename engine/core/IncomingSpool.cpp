#include "IncomingSpool.h"

#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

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

bool TIncomingSpool::Save(const QList<TIncomingRow>& rows) const
{
    if (rows.isEmpty())
        return !QFile::exists(m_path) || QFile::remove(m_path);
    QSaveFile f(m_path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    // Customers' messages: for the engine's user only.
    f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    QDataStream out(&f);
    out.setVersion(QDataStream::Qt_6_4);
    out << SpoolMagic << rows;
    return out.status() == QDataStream::Ok && f.commit();
}
