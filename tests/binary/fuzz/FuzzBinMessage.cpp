// libFuzzer target: bytes from the network as the binary channel reads them (framing, header, variants).
#include "TBinFraming.h"
#include "TBinMessage.h"
#include "TRoError.h"
#include "TRoReader.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // The fuzzer's bytes are copied into a QByteArray for each of the three readers below.
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    // A 1 MiB cap on message size keeps huge declared lengths from being honoured.
    constexpr qint64 Limit = 1 << 20;
    TBinMessage message;
    message.maxMessageSize = Limit;
    try {
        // The bytes are read three ways: as a framed message, as a bare variant stream, and
        // decoded through a framing. A TRoError is the only failure any of these may raise.
        TRoIncoming in = message.read(bytes);
        in.body.readWideString();
        while (!in.body.atEnd())
            in.body.readVariant();
    } catch (const TRoError&) {
    }
    try {
        TRoReader r(bytes);
        while (!r.atEnd())
            r.readVariant();
    } catch (const TRoError&) {
    }
    // The framing is created once and reused on every run.
    static const auto framing =
        TBinFraming::create(QStringLiteral("dec3"), QStringLiteral("A3C51E07F29B64D8E0B7C1A9253F6E84"));
    try {
        message.read(framing->decode(bytes, Limit));
    } catch (const TRoError&) {
    }
    return 0;
}
