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
    // Replaces the spooled rows (an empty list removes the file); flushed to disk before it returns.
    bool Save(const QList<TIncomingRow>& rows) const;

    const QString& Path() const { return m_path; }

private:
    QString m_path;
};
