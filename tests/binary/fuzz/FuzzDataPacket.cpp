// libFuzzer target: data packets (the rows of GetProc and GetSql) as the client dataset loads them.
#include "TClientDataSet.h"
#include "TRoError.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    TClientDataSet ds;
    try {
        ds.loadFromPacket(bytes);
        for (ds.first(); !ds.eof(); ds.next())
            for (const TPacketField& f : ds.fields())
                ds.fieldByName(f.name).toString();
    } catch (const TRoError&) {
    }
    return 0;
}
