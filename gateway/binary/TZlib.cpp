/*
 * Wraps zlib for whole-buffer compression and capped decompression. Compression reuses one stream
 * per thread and resets it before each call. Decompression builds a fresh stream each time and
 * grows the output in steps, failing with TRoError on corruption, truncation or passing the cap.
 */
#include "TZlib.h"

#include "TRoError.h"

#include <zlib.h>

#include <algorithm>

namespace {

// A compression state per thread, reset for each message: setting one up takes about 256 KiB of memory,
// more work than compressing a short message.
struct TDeflateState
{
    z_stream zs{};
    bool ready = false;

    ~TDeflateState()
    {
        if (ready)
            deflateEnd(&zs);
    }

    z_stream& fresh()
    {
        // If the reset fails, the stream is ended and set up again from zero.
        if (ready && deflateReset(&zs) == Z_OK)
            return zs;
        if (ready)
            deflateEnd(&zs);
        zs = z_stream{};
        ready = deflateInit(&zs, Z_DEFAULT_COMPRESSION) == Z_OK;
        if (!ready)
            throw TRoError(QStringLiteral("zlib: cannot start compression"));
        return zs;
    }
};

} // namespace

QByteArray TZlib::deflate(const QByteArray& data)
{
    thread_local TDeflateState state;
    z_stream& zs = state.fresh();
    // The buffer is sized to `deflateBound`, so a single Z_FINISH call can always complete the
    // stream.
    QByteArray out(static_cast<qsizetype>(deflateBound(&zs, static_cast<uLong>(data.size()))), '\0');
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData()));
    zs.avail_in = static_cast<uInt>(data.size());
    zs.next_out = reinterpret_cast<Bytef*>(out.data());
    zs.avail_out = static_cast<uInt>(out.size());
    const int rc = ::deflate(&zs, Z_FINISH);
    const auto produced = static_cast<qsizetype>(zs.total_out);
    if (rc != Z_STREAM_END)
        throw TRoError(QStringLiteral("zlib: compression failed"));
    out.truncate(produced);
    return out;
}

QByteArray TZlib::inflate(const QByteArray& data, qint64 limit)
{
    z_stream zs{};
    if (inflateInit(&zs) != Z_OK)
        throw TRoError(QStringLiteral("zlib: cannot start decompression"));
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData()));
    zs.avail_in = static_cast<uInt>(data.size());
    QByteArray out;
    // Grow in steps, never past the cap, so the memory used follows the real output.
    qint64 step = std::clamp<qint64>(static_cast<qint64>(data.size()) * 4, 4096, 1 << 20);
    int rc = Z_OK;
    while (rc != Z_STREAM_END) {
        if (out.size() > limit) {
            inflateEnd(&zs);
            throw TRoError(QStringLiteral("zlib: decompressed message larger than %1 bytes").arg(limit));
        }
        // Grows by at most one byte past the cap: with limit 10 and 2 input bytes the step is
        // 4096, but only 11 bytes are offered, so an 11th byte of output proves the cap is passed.
        const qint64 grow = std::min<qint64>(step, limit - out.size() + 1);
        const qsizetype before = out.size();
        out.resize(before + grow);
        zs.next_out = reinterpret_cast<Bytef*>(out.data() + before);
        zs.avail_out = static_cast<uInt>(grow);
        rc = ::inflate(&zs, Z_NO_FLUSH);
        // Shrinks the buffer back to what was actually produced before the next check.
        out.truncate(before + (grow - zs.avail_out));
        if (rc == Z_STREAM_END)
            break;
        // Z_BUF_ERROR only means no progress was possible this round and is judged by the test
        // below.
        if (rc != Z_OK && rc != Z_BUF_ERROR) {
            inflateEnd(&zs);
            throw TRoError(QStringLiteral("zlib: corrupt compressed data"));
        }
        // No input left while output space is still free means the stream stopped before its end.
        if (zs.avail_in == 0 && zs.avail_out != 0) {
            inflateEnd(&zs);
            throw TRoError(QStringLiteral("zlib: compressed data truncated"));
        }
        // Steps double up to 16 MiB, so a large output needs few rounds.
        step = std::min<qint64>(step * 2, 16 << 20);
    }
    inflateEnd(&zs);
    if (out.size() > limit)
        throw TRoError(QStringLiteral("zlib: decompressed message larger than %1 bytes").arg(limit));
    return out;
}

bool TZlib::looksLikeHeader(const QByteArray& data, qsizetype offset)
{
    if (offset < 0 || data.size() - offset < 2)
        return false;
    const auto cmf = static_cast<unsigned char>(data[offset]);
    const auto flg = static_cast<unsigned char>(data[offset + 1]);
    // The method nibble must be 8 (deflate), the window field at most 7, and both bytes taken as
    // one number must divide by 31; 0x78 0x9C gives 30876 = 31 × 996.
    return (cmf & 0x0F) == 8 && (cmf >> 4) <= 7 && (cmf * 256 + flg) % 31 == 0;
}
