#pragma once
// The argument conventions of `SService1` and the decoders of its hex-encoded results.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

// Every text argument (account id, phone list, content, title, extension code, registration fields,
// card number and password, scheduled time): lower-case hex of its UTF-16LE units; empty stays empty.
QString SoapHexText(const QString& text);
// Passwords travel as their MD5 digest (32 upper-case hex digits), never hex-text encoded.
QString SoapPassword(const QString& typed);
// MMS content: upper-case hex of the bytes.
QString SoapContent(const QByteArray& bytes);
// sType of every SendSms and SendMMS call.
inline const QString SoapSendType = QStringLiteral("MB9");

// A hex-encoded result back to its text (hex of UTF-16LE, either letter case). Throws TGatewayError
// (Kind::Answer) when the result is not hexadecimal.
QString DecodeSoapHexText(const QString& result);

// A decoded GetSMS/GetMMS result as records ("/###/") of fields ("/@@@/"); commas and blanks belong to
// their field. The empty text gives no record.
QList<QStringList> SplitSoapRecords(const QString& decoded);

// The GetReg answer: six fields separated by "$$$$$"; missing fields are empty.
struct TRegInfo
{
    QString CorpName;
    QString LinkMan;
    QString Tel;
    QString Mobile;
    QString Email;
    QString Memo;
};
TRegInfo ParseRegInfo(const QString& result);
