/*
 * Checks the framing layer that wraps each binary message on the wire. It covers the RIPEMD-256
 * hash, and the DES key and starting feedback each framing name derives from the key text. It
 * rebuilds the DEC3 feedback cipher and the ECB and CBC modes by hand, runs round trips for every
 * candidate, and checks that wrong keys, framings and limits are rejected. It also tests the probe
 * that tries candidates against a loopback server. TBinFraming::create turns a name and key text
 * into a framing, or an empty pointer for a name it rejects; encode and decode work on whole
 * messages, and decode takes a size limit.
 */
#include "BinaryTestSupport.h"
#include "Des.h"
#include "Global.h"
#include "TBinFraming.h"
#include "TBinMessage.h"
#include "TBinProbe.h"
#include "TDService1Dispatcher.h"
#include "TRipemd256.h"
#include "TRoError.h"

#include "IDService1.h"

#include <gtest/gtest.h>

namespace {

// Key text given to every framing below unless a test passes its own.
const QString Key = QLatin1String(TGlobal::DefaultBinKey);

// XORs the first eight bytes of both arrays, one DES block; callers pass blocks of at least eight
// bytes.
QByteArray xor8(const QByteArray& a, const QByteArray& b)
{
    QByteArray out(8, '\0');
    for (int i = 0; i < 8; ++i)
        out[i] = static_cast<char>(a[i] ^ b[i]);
    return out;
}

// A binary message of `filler` bytes after its header, as the framing carries them.
QByteArray sampleMessage(int filler)
{
    // The header is the magic text plus 23 zero bytes, 28 bytes in all; filler bytes are i*7 cut
    // to a char, so a long body is not one repeated value.
    QByteArray m = QByteArray("RO107") + QByteArray(23, '\0');
    for (int i = 0; i < filler; ++i)
        m.append(static_cast<char>(i * 7));
    return m;
}

// Known digests for short inputs, including the empty one, so a hash mismatch shows up before any
// key is derived from it.
TEST(Framing, Ripemd256PublishedVectors)
{
    const struct
    {
        const char* input;
        const char* digest;
    } vectors[] = {
        {"", "02ba4c4e5f8ecd1877fc52d64d30e37a2d9774fb1e5d026380ae0168e3c5522d"},
        {"a", "f9333e45d857f5d90a91bab70a1eba0cfb1be4b0783c9acfcd883a9134692925"},
        {"abc", "afbd6e228b9d8cbbcef5ca2d03e6dba10ac0bc7dcbe4680e1e42d2e975459b65"},
        {"message digest", "87e971759a1ce47a514d5c914c392c9018c7c46bc14465554afcdf54a5070c0e"},
    };
    for (const auto& v : vectors)
        EXPECT_EQ(TRipemd256::hash(QByteArray(v.input)).toHex(), QByteArray(v.digest)) << v.input;
    // Two blocks of padding: 56 bytes and more.
    EXPECT_EQ(TRipemd256::hash(QByteArray(1000000, 'a')).toHex(),
              QByteArray("ac953744e10e31514c150d4d8d7b677342e33399788296e43ae4850ce4f97978"));
}

// The first part of each name decides how the eight DES key bytes come from the key text: dec3
// takes the first eight bytes of its RIPEMD-256 digest, the others must give the fixed bytes
// listed.
TEST(Framing, KeysOfTheCandidates)
{
    const struct
    {
        const char* name;
        QByteArray key;
    } cases[] = {
        {"dec3", TRipemd256::hash(Key.toLatin1()).left(8)},
        {"hex-ecb", Hex("A3C51E07F29B64D8")},
        {"ascii-cbc", QByteArray("A3C51E07")},
        {"utf16-cfb8", Wide("A3C5")},
    };
    for (const auto& c : cases) {
        const auto f = TBinFraming::create(QLatin1String(c.name), Key);
        // ASSERT ends the test on a rejected name, since the next line uses the pointer.
        ASSERT_TRUE(f) << c.name;
        EXPECT_EQ(f->desKey(), c.key) << c.name;
    }
    // DEC's feedback starts as the encryption of eight 0xFF bytes; the OpenSSL-style guesses start at zero.
    const auto dec = TBinFraming::create(QStringLiteral("DEC3"), Key);
    EXPECT_EQ(dec->iv(), DesEcbEncrypt(dec->desKey(), QByteArray(8, '\xFF')));
    EXPECT_EQ(TBinFraming::create(QStringLiteral("hex-cbc"), Key)->iv(), QByteArray(8, '\0'));
    // Rejected shapes: empty, an unknown first part, no mode, a mode or packing that create does
    // not know, or an extra trailing part.
    for (const char* bad : {"", "dec4", "hex", "hex-ctr", "hex-cbc-gzip", "ripemd-cts-len-x"})
        EXPECT_FALSE(TBinFraming::create(QLatin1String(bad), Key)) << bad;
    // Every offered candidate must build, and the list must open with DefaultName.
    for (const QString& name : TBinFraming::candidateNames())
        EXPECT_TRUE(TBinFraming::create(name, Key)) << name.toStdString();
    EXPECT_EQ(TBinFraming::candidateNames().first(), QLatin1String(TBinFraming::DefaultName));
}

TEST(Framing, Dec3CipherMatchesItsDefinition)
{
    // The -raw suffix adds no length packing, so output length equals input length and the bytes
    // can be compared with the hand-built cipher.
    const auto f = TBinFraming::create(QStringLiteral("dec3-raw"), Key);
    const QByteArray key = f->desKey();
    const QByteArray plain = QByteArray("RO107 seventeen+2!!");
    // Nineteen bytes are two whole blocks and a three-byte tail, so both cipher rules below run.
    ASSERT_EQ(plain.size(), 19);
    // Whole blocks: C = E(P xor F), then F = F xor C; the 3-byte tail: C = P xor E(F).
    QByteArray feedback = DesEcbEncrypt(key, QByteArray(8, '\xFF'));
    QByteArray expected;
    for (int i = 0; i < 16; i += 8) {
        const QByteArray c = DesEcbEncrypt(key, xor8(plain.mid(i, 8), feedback));
        expected += c;
        // Feedback is XORed with each ciphertext block rather than replaced by it, which is what
        // separates this from CBC.
        feedback = xor8(feedback, c);
    }
    // The tail is XORed with one more encryption of the feedback, keeping three bytes of it, so no
    // padding is added.
    const QByteArray stream = DesEcbEncrypt(key, feedback);
    for (int i = 0; i < 3; ++i)
        expected += static_cast<char>(plain[16 + i] ^ stream[i]);
    EXPECT_EQ(f->encode(plain), expected);
    EXPECT_EQ(f->decode(expected, 1000), plain);
}

TEST(Framing, EcbAndCbcMatchOpenSslWithPkcs7Padding)
{
    // An 8-byte plain text gets a whole extra block of eight 0x08 bytes under PKCS#7, so each mode
    // yields 16 bytes.
    const QByteArray plain = QByteArray("RO107abc");
    const QByteArray padded = plain + QByteArray(8, '\x08');
    const QByteArray key("A3C51E07");
    EXPECT_EQ(TBinFraming::create(QStringLiteral("ascii-ecb-raw"), Key)->encode(plain),
              DesEcbEncrypt(key, padded));
    // With zero starting feedback the first CBC block is just E(P1); the second is E(P2 xor c1).
    const QByteArray c1 = DesEcbEncrypt(key, plain);
    const QByteArray c2 = DesEcbEncrypt(key, xor8(padded.mid(8), c1));
    EXPECT_EQ(TBinFraming::create(QStringLiteral("ascii-cbc-raw"), Key)->encode(plain), c1 + c2);
}

TEST(Framing, EveryCandidateRoundTripsEverySize)
{
    for (const QString& name : TBinFraming::candidateNames()) {
        for (const char* packing : {"", "-len", "-raw"}) {
            // Only names with a dash or starting with dec3 take a packing suffix; others, such as
            // plain and zlib, are run unchanged three times.
            const QString full = name.contains(QLatin1Char('-')) || name.startsWith(QLatin1String("dec3"))
                                     ? name + QLatin1String(packing)
                                     : name;
            const auto f = TBinFraming::create(full, Key);
            if (!f)
                continue; // "dec3-len-len" and the like
            // Body sizes around one 8-byte block plus one large body; each message is 28 bytes
            // longer for its header.
            for (int size : {0, 1, 7, 8, 9, 4000}) {
                const QByteArray m = sampleMessage(size);
                const QByteArray wire = f->encode(m);
                EXPECT_EQ(f->decode(wire, 1 << 20), m) << full.toStdString() << " " << size;
                // Every framing other than plain and zlib must hide the magic text that opens each
                // message.
                if (name != QLatin1String("plain") && name != QLatin1String("zlib") && size > 0) {
                    EXPECT_FALSE(wire.contains("RO107")) << full.toStdString();
                }
            }
        }
    }
}

TEST(Framing, WrongKeyOrFramingIsAnError)
{
    // A 300-byte body makes a 328-byte message.
    const QByteArray wire = TBinFraming::create(QStringLiteral("dec3"), Key)->encode(sampleMessage(300));
    // The same framing under a different key text must throw TRoError rather than return wrong
    // bytes.
    EXPECT_THROW(
        TBinFraming::create(QStringLiteral("dec3"), QStringLiteral("00000000000000000000000000000000"))
            ->decode(wire, 1 << 20),
        TRoError);
    EXPECT_THROW(TBinFraming::create(QStringLiteral("hex-cts"), Key)->decode(wire, 1 << 20), TRoError);
    // Thirteen bytes are not a whole number of 8-byte ECB blocks.
    EXPECT_THROW(TBinFraming::create(QStringLiteral("hex-ecb"), Key)->decode(wire.left(13), 1 << 20),
                 TRoError);
    // The packing is read from the bytes, so a 4-byte length or none at all is accepted too.
    EXPECT_EQ(TBinFraming::create(QStringLiteral("dec3"), Key)
                  ->decode(TBinFraming::create(QStringLiteral("dec3-len"), Key)->encode(sampleMessage(50)),
                           1 << 20),
              sampleMessage(50));
    // A limit of 100 is below the 328-byte message, so decode throws instead of returning it.
    EXPECT_THROW(TBinFraming::create(QStringLiteral("dec3"), Key)->decode(wire, 100), TRoError);
}

// A gateway that answers GetValue, for the probe.
class ValueService : public IDService1
{
public:
    void GetSql(const QString&, std::int32_t, QString&, TRoVariant&) override {}
    void ExecSql(const QString&, std::int32_t, QString&, std::int32_t&) override {}
    void ExecProc(const QString&, const TRoVariant&, std::int64_t, std::int32_t, QString&, QString&) override
    {
    }
    void GetProc(const QString&, const TRoVariant&, std::int64_t, std::int32_t, QString&,
                 TRoVariant&) override
    {
    }
    // Records what the probe sends and answers OK with the integer 1, which the probe reports as
    // OK: 1.
    void GetValue(const QString& Sql, std::int32_t Port, QString& sErr, TRoVariant& Ret) override
    {
        lastSql = Sql;
        lastPort = Port;
        sErr = QStringLiteral("OK");
        Ret = TRoVariant::makeInt32(1);
    }
    QString lastSql;
    std::int32_t lastPort = 0;
};

TEST(Framing, ProbeFindsTheFramingTheServerSpeaks)
{
    for (const char* serverFraming : {"ascii-cbc", "dec3"}) {
        // A fresh service per round, so lastSql and lastPort come from this round only.
        ValueService service;
        const TBinMessage message;
        TDService1Dispatcher dispatcher(service, message);
        const auto framing = TBinFraming::create(QLatin1String(serverFraming), Key);
        // Any TRoError from decoding becomes an HTML error page, so a wrong guess looks to the
        // probe like a failing server, not a thrown error.
        TLoopbackChannel wire([&](const QByteArray& request) {
            try {
                return framing->encode(dispatcher.dispatch(framing->decode(request, 1 << 20)));
            } catch (const TRoError&) {
                return QByteArray("<html>500 Internal Server Error</html>");
            }
        });
        const QList<TProbeResult> results = TBinProbe::run(wire, Key, 3, TBinFraming::candidateNames());
        EXPECT_EQ(TBinProbe::firstAnswering(results), QLatin1String(serverFraming));
        EXPECT_EQ(results.last().framing, QLatin1String(serverFraming));
        EXPECT_EQ(results.last().detail, QStringLiteral("OK: 1"));
        EXPECT_EQ(service.lastSql, QLatin1String(TBinProbe::ProbeSql));
        EXPECT_EQ(service.lastPort, 3);
        EXPECT_TRUE(TBinProbe::report(results).contains(QLatin1String("answered")));
    }
}

TEST(Framing, ProbeReportsTransportFailures)
{
    // Every request throws, so each framing that builds fails at the transport.
    TLoopbackChannel wire([](const QByteArray&) -> QByteArray { throw TRoError(QStringLiteral("refused")); });
    const QList<TProbeResult> results =
        TBinProbe::run(wire, Key, 1, {QStringLiteral("dec3"), QStringLiteral("nonsense")});
    ASSERT_EQ(results.size(), 2);
    EXPECT_FALSE(results[0].answered);
    EXPECT_EQ(results[0].detail, QStringLiteral("refused"));
    // nonsense never builds, so its detail names the framing and the channel is not the cause.
    EXPECT_EQ(results[1].detail, QStringLiteral("unknown framing"));
    EXPECT_TRUE(TBinProbe::firstAnswering(results).isEmpty());
}

} // namespace
