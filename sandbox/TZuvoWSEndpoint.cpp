/*
 * Serves the ZuvoWS SOAP endpoint on the sandbox's HTTP server. Mount registers a GET handler that
 * returns either a small HTML page or the WSDL. It also registers a POST handler that works out
 * the SOAP version and action, parses the envelope and checks operation, action and namespace. The
 * server's configured faults then get the first answer, and only after them does it call Run. Run
 * maps each operation name to store calls through Call, which holds references to one request's
 * server, operation name and arguments. Every result is text: integer operations give decimal
 * text, with negative codes for failures.
 */
#include "TZuvoWSEndpoint.h"

#include "SoapOperations.h"
#include "TGatewayError.h"
#include "TPlainSoapReader.h"
#include "TSandboxServer.h"
#include "TWsdlWriter.h"
#include "TextUtils.h"

#include <QDateTime>
#include <QRegularExpression>

#include <httplib.h>

namespace {

// Result codes of the integer operations.
constexpr int BadLogin = -1;
constexpr int NoBalance = -2;
constexpr int BadArgument = -3;
constexpr int BadCard = -4;

// Each phone: an optional '+' and 3 to 20 ASCII digits (and, as a '$' allows, one final line feed).
bool validPhones(const QStringList& phones)
{
    // An empty entry, as "138,,139" gives when split at commas, has length 0 and fails.
    // "+8613800138000" gives start 1, end 14 and 13 digits, so it passes.
    for (const QString& p : phones) {
        qsizetype end = p.size();
        if (end > 0 && p[end - 1] == QLatin1Char('\n'))
            --end;
        const qsizetype start = end > 0 && p[0] == QLatin1Char('+') ? 1 : 0;
        if (end - start < 3 || end - start > 20)
            return false;
        for (qsizetype i = start; i < end; ++i)
            if (p[i] < QLatin1Char('0') || p[i] > QLatin1Char('9'))
                return false;
    }
    // Reached only when every entry passed, so only an empty list fails here. A Mobile argument of
    // "" still splits into one empty entry and fails above.
    return !phones.isEmpty();
}

bool isPcreSpace(QChar c)
{
    // These are the six ASCII characters that PCRE's \s matches by default: space, tab, line feed,
    // vertical tab, form feed and carriage return.
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\v' || c == u'\f' || c == u'\r';
}

// The action parameter of a SOAP 1.2 content type, read as the pattern action\s*=\s*"?([^";]*)"? finds it.
QString soap12Action(QStringView type)
{
    const QLatin1String name("action");
    // The search is case-sensitive and unanchored, like the pattern. An occurrence not followed by
    // optional blanks and '=' is skipped, and the search resumes one character later.
    for (qsizetype at = type.indexOf(name); at >= 0; at = type.indexOf(name, at + 1)) {
        qsizetype i = at + name.size();
        while (i < type.size() && isPcreSpace(type[i]))
            ++i;
        if (i == type.size() || type[i] != u'=')
            continue;
        ++i;
        while (i < type.size() && isPcreSpace(type[i]))
            ++i;
        if (i < type.size() && type[i] == u'"')
            ++i;
        qsizetype end = i;
        while (end < type.size() && type[end] != u'"' && type[end] != u';')
            ++end;
        return type.mid(i, end - i).toString();
    }
    // No action parameter gives an empty string. That string never equals ns + operation in the
    // POST handler, so the request gets the unrecognized-action fault.
    return QString();
}

bool validSendTime(const QString& t)
{
    static const QRegularExpression fourteen(QStringLiteral("^[0-9]{14}$"));
    // An empty SendTime is allowed; otherwise it must be exactly 14 ASCII digits. PCRE's '$' also
    // matches before a final line feed, so one trailing line feed passes as well.
    return t.isEmpty() || fourteen.match(t).hasMatch();
}

QString failText(TSandboxStore::Result r)
{
    // NoBalance and NotRegistered have texts of their own. Every other result, WrongPassword
    // included, gets the account-or-password text.
    switch (r) {
    case TSandboxStore::Result::NoBalance:
        return QStringLiteral("Fail:余额不足");
    case TSandboxStore::Result::NotRegistered:
        return QStringLiteral("Fail:账户未注册");
    default:
        return QStringLiteral("Fail:账号或密码错误");
    }
}

int failCode(TSandboxStore::Result r)
{
    // Only NoBalance maps to -2. NotRegistered and every other failure become -1, so integer
    // operations cannot tell an unregistered account from a wrong password.
    return r == TSandboxStore::Result::NoBalance ? NoBalance : BadLogin;
}

// Holds references to Run's arguments, so a Call must not outlive the Run call that built it.
struct Call
{
    TSandboxServer& server;
    const QString& op;
    const QHash<QString, QString>& args;

    // A missing argument reads as an empty string.
    QString a(const char* name) const { return args.value(QLatin1String(name)); }
    TSandboxStore& store() const { return server.store(); }
    // CorpID and Pwd reach the store as given, in plain text; missing ones arrive as empty
    // strings.
    bool login() const { return store().checkPassword(a("CorpID"), a("Pwd")) == TSandboxStore::Result::Ok; }

    // The SMS sends: a batch number (text operations) or 0 (integer operations) when accepted.
    QString sendSms(bool intResult) const
    {
        // Integer operations report the code and text operations the text. So BatchSend answers -3
        // where BatchSend2 answers the phone-number error text.
        const auto refuse = [&](int code, const QString& text) {
            return intResult ? QString::number(code) : text;
        };
        // Checks run in a fixed order: login, phones, send time, then the store. A request with
        // several faults reports only the first.
        if (!login())
            return refuse(BadLogin, failText(TSandboxStore::Result::WrongPassword));
        TSandboxSubmission s;
        s.transport = QStringLiteral("ws");
        s.operation = op;
        s.corpId = a("CorpID");
        s.phones = a("Mobile").split(QLatin1Char(','));
        s.content = a("Content");
        s.extCode = a("Cell");
        s.sendTime = a("SendTime");
        if (!validPhones(s.phones))
            return refuse(BadArgument, QStringLiteral("Fail:号码错误"));
        if (!validSendTime(s.sendTime))
            return refuse(BadArgument, QStringLiteral("Fail:时间格式错误"));
        qint64 batch = 0;
        const auto r = store().submit(s, batch);
        if (r != TSandboxStore::Result::Ok)
            return refuse(failCode(r), failText(r));
        // An accepted integer send answers "0"; an accepted text send answers the batch number the
        // store filled in.
        return intResult ? QStringLiteral("0") : QString::number(batch);
    }

    // All four MMS operations answer with text, and an accepted send gives the batch number.
    QString sendMms() const
    {
        if (!login())
            return failText(TSandboxStore::Result::WrongPassword);
        TSandboxSubmission s;
        s.transport = QStringLiteral("ws");
        s.operation = op;
        s.mms = true;
        s.corpId = a("CorpID");
        s.phones =
            (args.contains(QStringLiteral("Mobiles")) ? a("Mobiles") : a("Mobile")).split(QLatin1Char(','));
        // Decoding is strict: any character outside the Base64 alphabet aborts it, and an empty
        // result is refused too.
        const auto decoded = QByteArray::fromBase64Encoding(a("Base64Content").toLatin1(),
                                                            QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded || decoded.decoded.isEmpty())
            return QStringLiteral("Fail:内容错误");
        // Only the SHA-1 hex digest and the byte count of the content are submitted, not the
        // bytes.
        s.content = Sha1Hex(decoded.decoded, decoded.decoded.size());
        s.contentLength = decoded.decoded.size();
        s.title = a("Title");
        s.extCode = a("ExtCode");
        s.sendTime = a("SendTime");
        // Unlike sendSms, the content is checked before the phones, so bad Base64 is reported even
        // when the numbers are also wrong.
        if (!validPhones(s.phones))
            return QStringLiteral("Fail:号码错误");
        if (!validSendTime(s.sendTime))
            return QStringLiteral("Fail:时间格式错误");
        qint64 batch = 0;
        const auto r = store().submit(s, batch);
        return r == TSandboxStore::Result::Ok ? QString::number(batch) : failText(r);
    }

    // Shared by Reg and UpdReg; fields absent from the request become empty strings.
    TSandboxAccount regInfo() const
    {
        TSandboxAccount i;
        i.corpName = a("CorpName");
        i.linkMan = a("LinkMan");
        i.tel = a("Tel");
        i.mobile = a("Mobile");
        i.email = a("Email");
        i.memo = a("Memo");
        return i;
    }
};

} // namespace

// Names match exactly and case-sensitively. HelloWorld and Reg are handled before the password
// check, every other operation after it.
QString TZuvoWSEndpoint::Run(TSandboxServer& server, const QString& op, const QHash<QString, QString>& args)
{
    const Call c{server, op, args};
    const auto is = [&](const char* name) { return op == QLatin1String(name); };
    TSandboxStore& store = server.store();
    const QString corp = c.a("CorpID");

    if (is("HelloWorld"))
        return QStringLiteral("Hello World");
    if (is("BatchSend") || is("Send"))
        return c.sendSms(true);
    if (is("BatchSend2") || is("Send2"))
        return c.sendSms(false);
    if (is("SendMMS") || is("SendMMS2") || is("BatchSendMMS") || is("BatchSendMMS2"))
        return c.sendMms();
    if (is("Reg")) {
        // The password is stored as its MD5 hex, and any result other than Ok answers -1.
        const auto r = store.registerAccount(corp, Md5Hex(c.a("Pwd")), c.regInfo());
        return QString::number(r == TSandboxStore::Result::Ok ? 0 : BadLogin);
    }
    if (!c.login()) {
        // Every other operation needs the account's password.
        const auto def = FindSoapOperation(ZuvoWSOperations(), op);
        // An operation declared with an integer result gets -1. A text operation, or a name not in
        // the table, gets the wrong-password text.
        return def && def->intResult ? QString::number(BadLogin)
                                     : failText(TSandboxStore::Result::WrongPassword);
    }
    // Balances are answered as decimal text.
    if (is("SelSum"))
        return QString::number(store.account(corp)->smsBalance);
    if (is("BalanceMMS"))
        return QString::number(store.account(corp)->mmsBalance);
    if (is("UnReg"))
        return QString::number(store.unregisterAccount(corp) == TSandboxStore::Result::Ok ? 0 : BadLogin);
    // An empty NewPwd answers -3 and changes nothing. Otherwise its MD5 hex is handed to the
    // store, and the answer is "0" whatever changePassword returns.
    if (is("UpdPwd")) {
        if (c.a("NewPwd").isEmpty())
            return QString::number(BadArgument);
        store.changePassword(corp, Md5Hex(c.a("NewPwd")));
        return QStringLiteral("0");
    }
    if (is("UpdReg"))
        return QString::number(
            store.updateRegistration(corp, c.regInfo()) == TSandboxStore::Result::Ok ? 0 : BadLogin);
    if (is("ChargeUp") || is("ChargeUpMMS")) {
        const bool mms = is("ChargeUpMMS");
        qint64 amount = 0;
        // The fourth argument selects the card kind, 1 for MMS and 0 for SMS; the credited amount
        // comes back in amount.
        const auto r = store.useCard(corp, c.a("CardNo"), c.a("CardPwd"), mms ? 1 : 0, amount);
        // ChargeUpMMS answers text, for example "OK:50" for a card worth 50. ChargeUp answers the
        // amount as a number, or -4.
        if (mms)
            return r == TSandboxStore::Result::Ok ? QStringLiteral("OK:%1").arg(amount)
                                                  : QStringLiteral("Fail:充值卡无效");
        return QString::number(r == TSandboxStore::Result::Ok ? amount : BadCard);
    }
    if (is("Get")) {
        QStringList records;
        // At most 100 messages per call, each as phone#content#receivedAt#extCode. Records are
        // joined with "||", so no messages gives an empty string.
        for (const TIncomingSms& m : store.popSms(corp, 100))
            records.append(QStringList{m.phone, m.content, m.receivedAt, m.extCode}.join(QLatin1Char('#')));
        return records.join(QStringLiteral("||"));
    }
    if (is("GetMMS")) {
        QStringList records;
        // At most 20 messages per call. Each record carries the content length in bytes ahead of
        // the Base64 text. Fields are joined with five dollar signs.
        for (const TIncomingMms& m : store.popMms(corp, 20))
            records.append(QStringList{m.phone, m.title, QString::number(m.content.size()), m.receivedAt,
                                       m.extCode, QString::fromLatin1(m.content.toBase64())}
                               .join(QStringLiteral("$$$$$")));
        // Unlike Get, an empty result answers "OK" rather than an empty string.
        return records.isEmpty() ? QStringLiteral("OK") : records.join(QStringLiteral("|||"));
    }
    // The four report operations always answer an empty string.
    if (is("GetReportFail") || is("GetReportFailMMS") || is("GetReportSMS") || is("GetReportMMS"))
        return QString();
    // The agent operations are declared by the service but this gateway offers no agent accounts.
    return QStringLiteral("Fail:不支持");
}

// Both handlers capture the server's address, so the server must outlive its HTTP listener.
void TZuvoWSEndpoint::Mount(TSandboxServer& server)
{
    TSandboxServer* s = &server;
    const char* path = "/WSS/ZuvoWS.asmx";
    server.http().Get(path, [s](const httplib::Request& req, httplib::Response& res) {
        bool wsdl = false;
        // Any query key spelt wsdl in any case, with or without a value, selects the description:
        // ?WSDL, ?wsdl and ?Wsdl=1 all do.
        for (const auto& p : req.params)
            wsdl = wsdl ||
                   QString::fromStdString(p.first).compare(QLatin1String("wsdl"), Qt::CaseInsensitive) == 0;
        if (!wsdl) {
            res.set_content("<html><body><h1>ZuvoWS</h1><p>Service description: ?WSDL</p></body></html>",
                            "text/html");
            return;
        }
        // A fault configured for the pseudo-operation WSDL can replace the description, and it is
        // always in SOAP 1.1 form.
        if (s->applyFault(QStringLiteral("WSDL"), TSoapVersion::Soap11, res).answered)
            return;
        // The service address written into the description is taken from the incoming request.
        const QByteArray description = TWsdlWriter::ZuvoWS(s->ns(), TSandboxServer::locationOf(req));
        res.set_content(description.toStdString(), "text/xml; charset=utf-8");
    });
    server.http().Post(path, [s](const httplib::Request& req, httplib::Response& res) {
        const QString type = QString::fromStdString(req.get_header_value("Content-Type"));
        // Only a content type starting with application/soap+xml, in any case, selects SOAP 1.2.
        // Anything else, a missing header included, is treated as SOAP 1.1.
        const TSoapVersion version =
            type.startsWith(QLatin1String("application/soap+xml"), Qt::CaseInsensitive)
                ? TSoapVersion::Soap12
                : TSoapVersion::Soap11;
        QString action;
        if (version == TSoapVersion::Soap12) {
            action = soap12Action(type);
        } else {
            action = QString::fromStdString(req.get_header_value("SOAPAction"));
            if (action.size() >= 2 && action.startsWith(QLatin1Char('"')) &&
                action.endsWith(QLatin1Char('"')))
                action = action.mid(1, action.size() - 2);
        }
        TSoapRequest call;
        try {
            // A body that cannot be read is faulted before any operation check.
            call = ReadSandboxSoapRequest(req.body);
        } catch (const TGatewayError& e) {
            s->sendFault(res, version, true,
                         QStringLiteral("Server was unable to read request. ---> ") + e.message());
            return;
        }
        const TSoapOperationDef* op = FindSoapOperation(ZuvoWSOperations(), call.operation);
        if (!op || action != s->ns() + call.operation || call.operationNs != s->ns()) {
            s->sendFault(
                res, version, true,
                version == TSoapVersion::Soap12
                    ? QStringLiteral("Unable to handle request. The action '%1' was not recognized.")
                          .arg(action)
                    : QStringLiteral("Server did not recognize the value of HTTP Header SOAPAction: %1.")
                          .arg(action));
            return;
        }
        // Configured faults apply only to validated calls. "answered" means the response is
        // already written; "refusal" supplies a result text that replaces Run's.
        const auto fault = s->applyFault(call.operation, version, res);
        if (fault.answered)
            return;
        QHash<QString, QString> args;
        // If a name repeats, the later value overwrites the earlier one.
        for (const TSoapArg& a : call.args)
            args.insert(a.name, a.value);
        QString result;
        try {
            // Only a TGatewayError from Run becomes a processing fault here.
            result = fault.refusal ? *fault.refusal : Run(*s, call.operation, args);
        } catch (const TGatewayError& e) {
            s->sendFault(res, version, false,
                         QStringLiteral("Server was unable to process request. ---> ") + e.message());
            return;
        }
        s->sendResult(res, version, false, call.operation, result);
    });
}
