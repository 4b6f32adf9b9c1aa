/*
 * Answers the SService1 SOAP calls. Mount puts the same two handlers on two paths: a GET handler
 * that writes the service description, and a POST handler. The POST handler reads the envelope,
 * checks the operation against the SOAPAction header, applies any injected fault, and then passes
 * the arguments to Run. Run dispatches on the operation name; the two sending calls go through
 * Call, which holds the server, operation and arguments of one call. Results are text: a number,
 * OK, or a Fail-prefixed message, and answers with several fields are hex text in upper case.
 */
#include "TSService1Endpoint.h"

#include "SService1Args.h"
#include "SoapOperations.h"
#include "TGatewayError.h"
#include "TPlainSoapReader.h"
#include "TSandboxServer.h"
#include "TWsdlWriter.h"
#include "TextUtils.h"

#include <QDateTime>

#include <httplib.h>

namespace {

// The answer for a failed login; submit also uses it for any store result its switch does not
// name.
const QString badLogin = QStringLiteral("Fail:账号或密码错误");

// Answers with several fields go back in the hex text form clients use for their own text
// arguments, upper-cased.
QString hexOf(const QString& text)
{
    return TextToUnicodeHex(text).toUpper();
}

// Holds references to one call's server, operation name and argument map, so it must not outlive
// the Run call that builds it.
struct Call
{
    TSandboxServer& server;
    const QString& op;
    const QHash<QString, QString>& args;

    // A missing argument reads as an empty string, so the checks below see "" rather than failing.
    QString raw(const char* name) const { return args.value(QLatin1String(name)); }
    // A hex-text argument decoded; throws TGatewayError when it is not hex text.
    QString text(const char* name) const { return DecodeSoapHexText(raw(name)); }
    // Either spelling of the record number is accepted; with neither, or with text that is not a
    // number, toInt gives 0.
    int recNo() const
    {
        return (args.contains(QStringLiteral("RECNO")) ? raw("RECNO") : raw("RecNO")).toInt();
    }
    TSandboxStore& store() const { return server.store(); }
    // The password arrives as an MD5 digest and is compared as one; the id is hex text and is
    // decoded first, so a non-hex CorpID throws TGatewayError instead of failing the login.
    bool login() const
    {
        return store().checkPasswordMd5(text("CorpID"), raw("PassWord")) == TSandboxStore::Result::Ok;
    }

    // The checks run in a fixed order, each with its own Fail text: login, send type, every phone,
    // MMS content hex, then the scheduled time. Only after all of them does the store take the
    // submission.
    QString submit(bool mms) const
    {
        if (!login())
            return badLogin;
        if (raw("sType") != SoapSendType)
            return QStringLiteral("Fail:类型错误");
        TSandboxSubmission s;
        s.transport = QStringLiteral("soap");
        s.operation = op;
        s.mms = mms;
        s.corpId = text("CorpID");
        // An empty Phones decodes to one empty entry, which IsPhoneNumber then judges.
        s.phones = text("Phones").split(QLatin1Char(','));
        for (const QString& p : s.phones)
            if (!IsPhoneNumber(p))
                return QStringLiteral("Fail:号码错误");
        if (mms) {
            // MMS content stays raw hex rather than hex text, and every character is checked
            // before HexToBytes runs.
            const QString hex = raw("BContent");
            for (QChar ch : hex)
                if (HexDigitValue(ch) < 0)
                    return QStringLiteral("Fail:内容错误");
            const QByteArray bytes = HexToBytes(hex);
            // Only the content's SHA-1 digest and byte length are kept, not the bytes.
            s.content = Sha1Hex(bytes, bytes.size());
            s.contentLength = bytes.size();
            s.title = text("sTitle");
        } else {
            s.content = text("sContent");
        }
        s.extCode = text("ExtCode");
        s.sendTime = text("DelayDate");
        // As the service's own date parsing: the fixed form, or the date alone.
        if (!s.sendTime.isEmpty() &&
            !QDateTime::fromString(s.sendTime, QStringLiteral("yyyy-MM-dd HH:mm:ss")).isValid() &&
            !QDate::fromString(s.sendTime, QStringLiteral("yyyy-MM-dd")).isValid())
            return QStringLiteral("Fail:定时时间错误");
        s.recNo = recNo();
        qint64 batch = 0;
        // The store fills batch on success; for example, a batch of 42 is answered as "42".
        switch (store().submit(s, batch)) {
        case TSandboxStore::Result::Ok:
            return QString::number(batch);
        case TSandboxStore::Result::NoBalance:
            return QStringLiteral("Fail:余额不足");
        case TSandboxStore::Result::NotRegistered:
            return QStringLiteral("Fail:账户未注册");
        default:
            return badLogin;
        }
    }
};

} // namespace

// Order matters: HelloWorld, the sending calls (which log in inside submit), the agent calls, Reg
// and UpdatePassWord all come before the shared login check. Any name not handled falls through to
// an empty answer.
QString TSService1Endpoint::Run(TSandboxServer& server, const QString& op,
                                const QHash<QString, QString>& args)
{
    const Call c{server, op, args};
    const auto is = [&](const char* name) { return op == QLatin1String(name); };
    TSandboxStore& store = server.store();

    if (is("HelloWorld"))
        return QStringLiteral("Hello World");
    if (is("SendSms") || is("SendMMS"))
        return c.submit(is("SendMMS"));
    // Refused without reading any argument.
    if (is("AgentChangeAccount") || is("AgentMakeAccount"))
        return QStringLiteral("Fail:不支持");
    // Decoded before the branches below, so a CorpID that is not hex text throws TGatewayError
    // even for Reg; the POST handler turns that into a SOAP fault.
    const QString corp = c.text("CorpID");
    if (is("Reg")) {
        TSandboxAccount info;
        info.corpName = c.text("CorpName");
        info.linkMan = c.text("LinkMan");
        info.tel = c.text("Tel");
        info.mobile = c.text("Mobile");
        info.email = c.text("Email");
        info.memo = c.text("Memo");
        // The password is stored as the digest the client sent; every result other than Ok is
        // answered as an existing account.
        return store.registerAccount(corp, c.raw("PassWord"), info) == TSandboxStore::Result::Ok
                   ? QStringLiteral("OK")
                   : QStringLiteral("Fail:账号已存在");
    }
    if (is("UpdatePassWord")) {
        // The old password is checked against the stored digest, and the new one is stored as
        // sent, also a digest.
        if (store.checkPasswordMd5(corp, c.raw("OldPass")) != TSandboxStore::Result::Ok)
            return QStringLiteral("Fail:原密码错误");
        store.changePassword(corp, c.raw("NewPass"));
        return QStringLiteral("OK");
    }
    // Every operation below needs a valid login.
    if (!c.login())
        return badLogin;
    const TSandboxAccount account = *store.account(corp);
    if (is("Balance"))
        return QStringLiteral("SMS:%1,MMS:%2").arg(account.smsBalance).arg(account.mmsBalance);
    if (is("UnReg"))
        return store.unregisterAccount(corp) == TSandboxStore::Result::Ok ? QStringLiteral("OK")
                                                                          : QStringLiteral("Fail:账户未注册");
    if (is("GetReg"))
        return hexOf(QStringList{account.corpName, account.linkMan, account.tel, account.mobile,
                                 account.email, account.memo}
                         .join(QStringLiteral("$$$$$")));
    if (is("ChargeUp")) {
        qint64 amount = 0;
        // The card type arrives as plain text; text that is not a number becomes 0.
        const int type = c.raw("CardType").toInt();
        return store.useCard(corp, c.text("CardNO"), c.text("CardPass"), type, amount) ==
                       TSandboxStore::Result::Ok
                   ? QStringLiteral("充值成功:%1").arg(amount)
                   : QStringLiteral("Fail:充值卡无效");
    }
    if (is("GetSMS")) {
        QStringList records;
        // At most 100 queued messages per call; the MMS branch below takes at most 20.
        for (const TIncomingSms& m : store.popSms(corp, 100)) {
            // The third field is always empty, and sendDate is added only when present, so a
            // record has 8 or 9 fields.
            QStringList f{m.phone, m.content, QString(), m.extCode, m.sp, corp, m.cell, m.receivedAt};
            if (!m.sendDate.isEmpty())
                f.append(m.sendDate);
            records.append(f.join(QStringLiteral("/@@@/")));
        }
        // Records are joined by /###/ and fields by /@@@/ before hex encoding; with no messages
        // the answer is empty.
        return records.isEmpty() ? QString() : hexOf(records.join(QStringLiteral("/###/")));
    }
    if (is("GetMMS")) {
        QStringList records;
        for (const TIncomingMms& m : store.popMms(corp, 20)) {
            // The content goes as plain hex, followed by its byte count.
            QStringList f{m.phone,
                          m.title,
                          BytesToHex(m.content),
                          QString::number(m.content.size()),
                          QString(),
                          m.extCode,
                          m.sp,
                          corp,
                          m.cell,
                          m.receivedAt};
            if (!m.sendDate.isEmpty())
                f.append(m.sendDate);
            records.append(f.join(QStringLiteral("/@@@/")));
        }
        return records.isEmpty() ? QString() : hexOf(records.join(QStringLiteral("/###/")));
    }
    return QString(); // GetReportSMS, GetReportMMS: no reports
}

// The handlers capture a pointer to the server, so the server must outlive its HTTP routes.
void TSService1Endpoint::Mount(TSandboxServer& server)
{
    TSandboxServer* s = &server;
    const auto describe = [s](const httplib::Request& req, httplib::Response& res) {
        // An injected fault aimed at the operation name WSDL can answer or delay the description
        // before it is built.
        if (s->applyFault(QStringLiteral("WSDL"), TSoapVersion::Soap11, res).answered)
            return;
        // The location written into the description is the address the client used, taken from its
        // Host header.
        const QByteArray description = TWsdlWriter::SService1(s->ns(), TSandboxServer::locationOf(req));
        res.set_content(description.toStdString(), "text/xml; charset=utf-8");
    };
    const auto call = [s](const httplib::Request& req, httplib::Response& res) {
        const TSoapVersion v = TSoapVersion::Soap11;
        // One pair of surrounding quotes is removed, so "\"urn:QvServerSoap-SService1#Balance\""
        // becomes urn:QvServerSoap-SService1#Balance.
        QString action = QString::fromStdString(req.get_header_value("SOAPAction"));
        if (action.size() >= 2 && action.startsWith(QLatin1Char('"')) && action.endsWith(QLatin1Char('"')))
            action = action.mid(1, action.size() - 2);
        TSoapRequest rq;
        try {
            rq = ReadSandboxSoapRequest(req.body);
        } catch (const TGatewayError& e) {
            s->sendFault(res, v, true,
                         QStringLiteral("Server was unable to read request. ---> ") + e.message());
            return;
        }
        const TSoapOperationDef* op = FindSoapOperation(SService1Operations(), rq.operation);
        // An unknown operation, a SOAP 1.2 envelope, or a SOAPAction that does not name exactly
        // this operation all get the same unrecognized-SOAPAction fault.
        if (!op || rq.version != v ||
            action != QStringLiteral("urn:QvServerSoap-SService1#") + rq.operation) {
            s->sendFault(res, v, true,
                         QStringLiteral("Server did not recognize the value of HTTP Header SOAPAction: %1.")
                             .arg(action));
            return;
        }
        // Faults are applied only after the request is known to be valid, so a bad request does
        // not use up an injected fault's count.
        const auto fault = s->applyFault(rq.operation, v, res);
        if (fault.answered)
            return;
        QHash<QString, QString> args;
        // For repeated argument names, QHash::insert keeps the last value.
        for (const TSoapArg& a : rq.args)
            args.insert(a.name, a.value);
        QString result;
        try {
            // A Refusal fault replaces the result without running the operation, so the store is
            // untouched; a TGatewayError from decoding an argument becomes a fault.
            result = fault.refusal ? *fault.refusal : Run(*s, rq.operation, args);
        } catch (const TGatewayError& e) {
            s->sendFault(res, v, true,
                         QStringLiteral("Server was unable to process request. ---> ") + e.message());
            return;
        }
        s->sendResult(res, v, true, rq.operation, result);
    };
    for (const char* path : {"/soap", "/soap/SService1.asmx"}) {
        server.http().Get(path, describe);
        server.http().Post(path, call);
    }
}
