#pragma once
// Incoming messages fetched from the gateway and not yet stored: kept on disk until they are.

#include "IncomingRecords.h"

// The SOAP and web-service receives acknowledge nothing: a record fetched and then not stored (database
// error, process ended) would be lost. The receive writes what it fetched here before storing it, rewrites
// the file with what is left after storing, and stores what is left first on the next receive.
class TIncomingSpool
{
public:
    explicit TIncomingSpool(QString path);

    QList<TIncomingRow> Load() const;
    // Replaces the spooled rows (an empty list removes the file); on disk before it returns true. A false
    // return (full disk, no access) leaves the previous file as it was.
    bool Save(const QList<TIncomingRow>& rows) const;
    // Whether the spool can take a receive now: a probe the size of one is written and synced.
    bool CanWrite() const;
    // Where the rows are written before they replace the file.
    QString TemporaryPath() const { return m_path + QStringLiteral(".tmp"); }

    const QString& Path() const { return m_path; }

private:
    QString m_path;
};
