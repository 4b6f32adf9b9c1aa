#pragma once
// Single DES (FIPS 46-3) in electronic codebook mode, over OpenSSL's implementation.

#include <QByteArray>

// `key` must hold 8 bytes (parity bits ignored); `data` a multiple of 8 bytes, each block enciphered
// by itself. Returns an empty array when the sizes are wrong.
QByteArray DesEcbEncrypt(const QByteArray& key, const QByteArray& data);
QByteArray DesEcbDecrypt(const QByteArray& key, const QByteArray& data);
