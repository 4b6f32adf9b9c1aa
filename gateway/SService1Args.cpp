/*
 * Encodes the arguments of `SService1` calls and decodes its hex answers. Text arguments go
 * through TextToUnicodeHex, passwords through Md5Hex and content through BytesToHex. An answer is
 * checked to hold only hex digits and is rebuilt from UTF-16LE byte pairs, then split into records
 * and fields, or into the six registration fields.
 */
#include "SService1Args.h"

#include "TGatewayError.h"
#include "TextUtils.h"

QString SoapHexText(const QString& text)
{
    return TextToUnicodeHex(text);
}

QString SoapPassword(const QString& typed)
{
    return Md5Hex(typed);
}

QString SoapContent(const QByteArray& bytes)
{
    return BytesToHex(bytes);
}

QString DecodeSoapHexText(const QString& result)
{
    const QString hex = result.trimmed();
    for (QChar c : hex)
        if (HexDigitValue(c) < 0)
            throw TGatewayError(TGatewayError::Kind::Answer,
                                QStringLiteral("the answer is not hex-encoded text: %1").arg(hex.left(60)),
                                true);
    // Each pair of bytes is one UTF-16 unit, low byte first: "41004200" gives the bytes 41 00 42
    // 00, which become "AB".
    const QByteArray bytes = HexToBytes(hex);
    // An odd byte at the end cannot be half a UTF-16 unit: it is dropped.
    QString text(bytes.size() / 2, Qt::Uninitialized);
    for (qsizetype i = 0; i < text.size(); ++i)
        text[i] = QChar(static_cast<char16_t>(static_cast<quint8>(bytes[2 * i]) |
                                              (static_cast<quint8>(bytes[2 * i + 1]) << 8)));
    return text;
}

QList<QStringList> SplitSoapRecords(const QString& decoded)
{
    QList<QStringList> records;
    // Without this, splitting the empty text would give one record holding one empty field.
    if (decoded.isEmpty())
        return records;
    // "a/@@@/b/###/c" gives the records [a, b] and [c].
    const QStringList parts = decoded.split(QStringLiteral("/###/"));
    for (const QString& record : parts)
        records.append(record.split(QStringLiteral("/@@@/")));
    return records;
}

TRegInfo ParseRegInfo(const QString& result)
{
    const QStringList f = DecodeSoapHexText(result).split(QStringLiteral("$$$$$"));
    // QStringList::value gives an empty text past the end, so a short answer leaves the later
    // fields empty; fields after the sixth are ignored.
    return TRegInfo{f.value(0), f.value(1), f.value(2), f.value(3), f.value(4), f.value(5)};
}
