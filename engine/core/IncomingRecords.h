#pragma once
// Incoming messages as the SOAP service and the web service hand them over, turned into GetSms/GetMms rows.

#include <QList>
#include <QPair>
#include <QString>
#include <QVariant>

// One row for GetSms or GetMms: column name and value, in insert order.
using TIncomingRow = QList<QPair<QString, QVariant>>;

struct TParsedIncoming
{
    QList<TIncomingRow> rows;
    QStringList sources; // the record text of each row, for log lines
    QStringList errors;  // records that could not be turned into a row, with the reason
};

// SOAP service: the answer of GetSMS/GetMMS is hexadecimal UTF-16LE text; records are separated by
// "/###/" and fields by "/@@@/". SMS records need 8 fields, MMS records 10; shorter ones are skipped.
QStringList DecodeSoapRecords(const QString& hexAnswer);
TParsedIncoming ParseSoapSms(const QStringList& records);
TParsedIncoming ParseSoapMms(const QStringList& records);

// Web service: SMS records separated by "||" with exactly 4 fields separated by "#".
TParsedIncoming ParseWsSms(const QString& answer, const QString& corpId);
// Web service: MMS records separated by "|||" with exactly 6 fields separated by "$$$$$". A piece with
// six fields is a record even when a field holds a comma (a title with a comma); only a piece without six
// fields is split further at commas, as older gateways separate records that way too.
// A length field that is not a number, or larger than `maxContentLength`, makes the record an error.
TParsedIncoming ParseWsMms(const QString& answer, const QString& corpId, qint64 maxContentLength);
