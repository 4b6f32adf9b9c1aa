#pragma once
// Reads a data packet (the row-set format of client datasets) as the gateway's GetProc and GetSql return.

#include "TPacketField.h"

#include <QByteArray>

class TDataPacketReader
{
public:
    static constexpr std::uint32_t Magic = 0xBDE01996u;
    // Rows x fields of one packet; far beyond any answer of the gateway (about 512 MiB of values).
    static constexpr qint64 MaxValues = 16 * 1024 * 1024;

    // Throws TRoError for a packet that is truncated, inconsistent or of an unknown layout. Change-log
    // rows (status 1, 2 or 0x20) are skipped; inserted and modified rows are kept.
    static TPacketData read(const QByteArray& packet);
};
