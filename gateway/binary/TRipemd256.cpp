/*
 * Computes a RIPEMD-256 digest. The input is padded to whole 64-byte blocks, and each block runs
 * through compress, which keeps two lines of four chaining words. Each line takes 64 steps with
 * its own message-word order, rotation amounts and constants, and after every 16 steps the two
 * lines swap one word. The eight state words are the only state, and the digest is those words
 * written little-endian.
 */
#include "TRipemd256.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <utility>

namespace {

using u32 = std::uint32_t;

// This is the message-word order of the left line, 16 entries per round; RP gives the order for
// the right line, and S and SP the rotation amounts of the two lines.
constexpr int R[64] = {0,  1,  2,  3,  4, 5, 6,  7,  8,  9, 10, 11, 12, 13, 14, 15, 7,  4, 13, 1, 10, 6,
                       15, 3,  12, 0,  9, 5, 2,  14, 11, 8, 3,  10, 14, 4,  9,  15, 8,  1, 2,  7, 0,  6,
                       13, 11, 5,  12, 1, 9, 11, 10, 0,  8, 12, 4,  13, 3,  7,  15, 14, 5, 6,  2};
constexpr int RP[64] = {5,  14, 7,  0,  9, 2,  11, 4, 13, 6,  15, 8, 1, 10, 3, 12, 6, 11, 3,  7, 0,  13,
                        5,  10, 14, 15, 8, 12, 4,  9, 1,  2,  15, 5, 1, 3,  7, 14, 6, 9,  11, 8, 12, 2,
                        10, 0,  4,  13, 8, 6,  4,  1, 3,  11, 15, 0, 5, 12, 2, 13, 9, 7,  10, 14};
constexpr int S[64] = {11, 14, 15, 12, 5,  8,  7,  9,  11, 13, 14, 15, 6, 7,  9,  8, 7,  6,  8,  13, 11, 9,
                       7,  15, 7,  12, 15, 9,  11, 7,  13, 12, 11, 13, 6, 7,  14, 9, 13, 15, 14, 8,  13, 6,
                       5,  12, 7,  5,  11, 12, 14, 15, 14, 15, 9,  8,  9, 14, 5,  6, 8,  6,  5,  12};
constexpr int SP[64] = {8,  9,  9, 11, 13, 15, 15, 5,  7,  7,  8, 11, 14, 14, 12, 6, 9,  13, 15, 7,  12, 8,
                        9,  11, 7, 7,  12, 7,  6,  15, 13, 11, 9, 7,  15, 11, 8,  6, 6,  14, 12, 13, 5,  14,
                        13, 13, 7, 5,  15, 5,  8,  11, 14, 14, 6, 14, 6,  9,  12, 9, 12, 5,  15, 8};
// There is one additive constant per round, indexed by j / 16.
constexpr u32 K[4] = {0x00000000u, 0x5A827999u, 0x6ED9EBA1u, 0x8F1BBCDCu};
constexpr u32 KP[4] = {0x50A28BE6u, 0x5C4DD124u, 0x6D703EF3u, 0x00000000u};

inline u32 rol(u32 x, int n)
{
    // Every shift taken from S and SP lies between 5 and 15, so neither shift reaches 32.
    return (x << n) | (x >> (32 - n));
}

inline u32 f(int round, u32 x, u32 y, u32 z)
{
    // The round selects the boolean function; the right line calls it with 3 - round, so it uses
    // the functions in reverse order.
    switch (round) {
    case 0:
        return x ^ y ^ z;
    case 1:
        return (x & y) | (~x & z);
    case 2:
        return (x | ~y) ^ z;
    default:
        return (x & z) | (y & ~z);
    }
}

void compress(std::array<u32, 8>& h, const unsigned char* block)
{
    u32 x[16];
    // The block's sixteen words are read little-endian.
    for (int i = 0; i < 16; ++i)
        x[i] = u32(block[4 * i]) | u32(block[4 * i + 1]) << 8 | u32(block[4 * i + 2]) << 16 |
               u32(block[4 * i + 3]) << 24;
    u32 a = h[0], b = h[1], c = h[2], d = h[3];
    u32 ap = h[4], bp = h[5], cp = h[6], dp = h[7];
    for (int j = 0; j < 64; ++j) {
        const int round = j / 16;
        u32 t = rol(a + f(round, b, c, d) + x[R[j]] + K[round], S[j]);
        a = d;
        d = c;
        c = b;
        b = t;
        t = rol(ap + f(3 - round, bp, cp, dp) + x[RP[j]] + KP[round], SP[j]);
        ap = dp;
        dp = cp;
        cp = bp;
        bp = t;
        // The two lines exchange one chaining word after each round.
        if (j == 15)
            std::swap(a, ap);
        else if (j == 31)
            std::swap(b, bp);
        else if (j == 47)
            std::swap(c, cp);
        else if (j == 63)
            std::swap(d, dp);
    }
    // Each line feeds back only into its own half of the state.
    h[0] += a;
    h[1] += b;
    h[2] += c;
    h[3] += d;
    h[4] += ap;
    h[5] += bp;
    h[6] += cp;
    h[7] += dp;
}

} // namespace

QByteArray TRipemd256::hash(const QByteArray& data)
{
    std::array<u32, 8> h = {0x67452301u, 0xEFCDAB89u, 0x98BADCFEu, 0x10325476u,
                            0x76543210u, 0xFEDCBA98u, 0x89ABCDEFu, 0x01234567u};
    // The padding is a 0x80 byte, zeros until the size is 56 mod 64, then the 64-bit bit count
    // little-endian: 55 input bytes give one block, 56 give two.
    QByteArray padded = data;
    padded.append(char(0x80));
    while (padded.size() % 64 != 56)
        padded.append('\0');
    const std::uint64_t bits = static_cast<std::uint64_t>(data.size()) * 8;
    for (int i = 0; i < 8; ++i)
        padded.append(static_cast<char>((bits >> (8 * i)) & 0xFF));
    // The padded size is always a multiple of 64, so every block read is complete.
    for (qsizetype off = 0; off < padded.size(); off += 64)
        compress(h, reinterpret_cast<const unsigned char*>(padded.constData() + off));
    QByteArray out(32, '\0');
    // Each state word is written low byte first, starting with h[0].
    for (int i = 0; i < 8; ++i)
        for (int k = 0; k < 4; ++k)
            out[4 * i + k] = static_cast<char>((h[i] >> (8 * k)) & 0xFF);
    return out;
}
