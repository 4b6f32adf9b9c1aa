/*
 * Enciphers or deciphers whole 8-byte blocks independently with single DES, through OpenSSL's
 * low-level DES calls; both public functions share one routine and differ only in direction.
 */
#include "Des.h"

// Single DES is only in OpenSSL's legacy provider; its block functions work without a provider.
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/des.h>

#include <cstring>

namespace {

QByteArray desEcb(const QByteArray& key, const QByteArray& data, int direction)
{
    // Wrong sizes give an empty array rather than a partial result. Empty data passes the check
    // and also gives an empty array.
    if (key.size() != 8 || data.size() % 8 != 0)
        return {};
    DES_cblock keyBlock;
    memcpy(keyBlock, key.constData(), 8);
    DES_key_schedule schedule;
    // The unchecked form skips the parity and weak-key checks, so any 8 bytes are accepted as a
    // key.
    DES_set_key_unchecked(&keyBlock, &schedule);
    QByteArray out(data.size(), '\0');
    for (qsizetype i = 0; i < data.size(); i += 8) {
        DES_cblock in;
        DES_cblock res;
        memcpy(in, data.constData() + i, 8);
        DES_ecb_encrypt(&in, &res, &schedule, direction);
        memcpy(out.data() + i, res, 8);
    }
    return out;
}

} // namespace

QByteArray DesEcbEncrypt(const QByteArray& key, const QByteArray& data)
{
    return desEcb(key, data, DES_ENCRYPT);
}

QByteArray DesEcbDecrypt(const QByteArray& key, const QByteArray& data)
{
    return desEcb(key, data, DES_DECRYPT);
}
