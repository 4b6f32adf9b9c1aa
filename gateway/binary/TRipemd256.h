#pragma once
// RIPEMD-256 (Dobbertin, Bosselaers, Preneel), the default key hash of the DEC 3.x framing candidate.
// OpenSSL has only RIPEMD-160, so the digest is computed here; it is tested against the published vectors.

#include <QByteArray>

class TRipemd256
{
public:
    static QByteArray hash(const QByteArray& data); // 32 bytes
};
