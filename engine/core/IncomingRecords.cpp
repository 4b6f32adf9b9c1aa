/*
 * Splits gateway answers into records and fields and builds one named-column row from each record.
 * Each row's record text goes to sources at the same index, so rows and sources stay parallel.
 * SOAP answers are hex-decoded into UTF-16 text first, and records that are too short are skipped
 * without an error entry. Web-service records need an exact field count, and only the MMS length
 * field produces an error entry.
 */
#include "IncomingRecords.h"

#include "TextUtils.h"

namespace {

using Row = TIncomingRow;

QVariant text(const QString& s)
{
    return QVariant(s);
}

} // namespace

QStringList DecodeSoapRecords(const QString& hexAnswer)
{
    // HexToBytes, not the client's strict decoder: a bad pair ends the text instead of losing the answer.
    const QByteArray bytes = HexToBytes(hexAnswer);
    // Two bytes make one QChar; with an odd byte count the last byte is left out by the halving.
    const QString decoded(reinterpret_cast<const QChar*>(bytes.constData()), bytes.size() / 2);
    return decoded.split(QStringLiteral("/###/"));
}

TParsedIncoming ParseSoapSms(const QStringList& records)
{
    TParsedIncoming out;
    for (const QString& record : records) {
        const QStringList f = record.split(QStringLiteral("/@@@/"));
        // A record with fewer than 8 fields leaves no error entry; field 2 is never read.
        if (f.size() < 8)
            continue;
        Row row{{QStringLiteral("Phone"), text(f[0])},   {QStringLiteral("sContent"), text(f[1])},
                {QStringLiteral("ExtCode"), text(f[3])}, {QStringLiteral("SP"), text(f[4])},
                {QStringLiteral("CorpId"), text(f[5])},  {QStringLiteral("Cell"), text(f[6])},
                {QStringLiteral("iDate"), text(f[7])}};
        // A ninth field becomes sendDate only when it passes the date-time check; a record with
        // more than nine fields gets no sendDate at all.
        if (f.size() == 9 && IsValidValue(f[8], VkDateTime))
            row.append({QStringLiteral("sendDate"), text(f[8])});
        out.rows.append(row);
        out.sources.append(record);
    }
    return out;
}

TParsedIncoming ParseSoapMms(const QStringList& records)
{
    TParsedIncoming out;
    for (const QString& record : records) {
        const QStringList f = record.split(QStringLiteral("/@@@/"));
        // Field 4 is not read, and field 2 is hex content stored as bytes, not as text.
        if (f.size() < 10)
            continue;
        Row row{{QStringLiteral("Phone"), text(f[0])},          {QStringLiteral("sTitle"), text(f[1])},
                {QStringLiteral("bContent"), HexToBytes(f[2])}, {QStringLiteral("iLen"), text(f[3])},
                {QStringLiteral("ExtCode"), text(f[5])},        {QStringLiteral("SP"), text(f[6])},
                {QStringLiteral("CorpId"), text(f[7])},         {QStringLiteral("Cell"), text(f[8])},
                {QStringLiteral("iDate"), text(f[9])}};
        // As for SMS, sendDate is taken only from a record of exactly 11 fields.
        if (f.size() == 11 && IsValidValue(f[10], VkDateTime))
            row.append({QStringLiteral("sendDate"), text(f[10])});
        out.rows.append(row);
        out.sources.append(record);
    }
    return out;
}

TParsedIncoming ParseWsSms(const QString& answer, const QString& corpId)
{
    TParsedIncoming out;
    // A record whose text holds a '#' gets more than 4 fields and is dropped without an error
    // entry.
    for (const QString& record : answer.split(QStringLiteral("||"))) {
        const QStringList f = record.split(QLatin1Char('#'));
        if (f.size() != 4)
            continue;
        // CorpId is the caller's value, not a record field, and these rows get no sendDate column.
        out.rows.append(Row{{QStringLiteral("Phone"), text(f[0])},
                            {QStringLiteral("sContent"), text(f[1])},
                            {QStringLiteral("iDate"), text(f[2])},
                            {QStringLiteral("CorpId"), text(corpId)},
                            {QStringLiteral("ExtCode"), text(f[3])}});
        out.sources.append(record);
    }
    return out;
}

TParsedIncoming ParseWsMms(const QString& answer, const QString& corpId, qint64 maxContentLength)
{
    const QString fieldSep = QStringLiteral("$$$$$");
    QStringList records;
    for (const QString& piece : answer.split(QStringLiteral("|||"))) {
        // A piece with six fields stays whole even when it contains commas; a piece like "r1,r2"
        // without six fields becomes two records, each checked again below.
        if (piece.split(fieldSep).size() == 6)
            records.append(piece);
        else
            records.append(piece.split(QLatin1Char(',')));
    }
    TParsedIncoming out;
    for (const QString& record : records) {
        const QStringList f = record.split(fieldSep);
        // Pieces split at commas that still lack six fields are skipped here without an error
        // entry.
        if (f.size() != 6)
            continue;
        std::int64_t len = 0;
        // A length past the largest answer the engine accepts cannot be real content; zero-filling it would
        // only exhaust memory, and the record would come back on every receive.
        if (!TryStrToInt64(f[2], len) || len < 0 || len > maxContentLength) {
            // A length "x" gives the record text followed by " (x is not a length)".
            out.errors.append(record + QStringLiteral(" (") + f[2] + QStringLiteral(" is not a length)"));
            continue;
        }
        out.rows.append(Row{{QStringLiteral("Phone"), text(f[0])},
                            {QStringLiteral("sTitle"), text(f[1])},
                            {QStringLiteral("iLen"), static_cast<qlonglong>(len)},
                            {QStringLiteral("iDate"), text(f[3])},
                            {QStringLiteral("CorpId"), text(corpId)},
                            {QStringLiteral("ExtCode"), text(f[4])},
                            {QStringLiteral("bContent"), Base64ToBytes(f[5], static_cast<qsizetype>(len))}});
        out.sources.append(record);
    }
    return out;
}
