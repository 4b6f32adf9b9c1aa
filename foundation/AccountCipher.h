#pragma once
// The cipher of the stored account fields: single DES, ECB, zero padding, upper-case hexadecimal text.

#include <QByteArray>
#include <QString>

// The 8-byte DES key of a key text: each byte of the text (ANSI code page) at 1-based position i is
// added to K[i mod 8], modulo 256.
QByteArray DesKeyFromText(const QString& keyText);

// The stored form of `plain`: 16 hexadecimal digits per 8-byte block, at least one block.
QString EncryptHexText(const QString& plain, const QString& keyText);
// The plain text of a stored form; empty text on any failure (not hexadecimal, wrong key).
QString DecryptHexText(const QString& hexText, const QString& keyText);
