#pragma once
// zlib streams of the binary channel, inflated with a hard cap so that a small bomb cannot grow unbounded.

#include <QByteArray>

class TZlib
{
public:
    // A zlib stream (RFC 1950) of `data`.
    static QByteArray deflate(const QByteArray& data);
    // Inflates one zlib stream; bytes after its end are ignored. Throws TRoError when the stream is
    // corrupt or truncated, or when its output would pass `limit` bytes.
    static QByteArray inflate(const QByteArray& data, qint64 limit);
    // Tells whether two bytes can start a zlib stream (deflate method, valid header check).
    static bool looksLikeHeader(const QByteArray& data, qsizetype offset = 0);
};
