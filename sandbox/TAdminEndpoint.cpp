/*
 * Registers the admin routes on the sandbox's HTTP server. Each handler reads its named parameters
 * through param and number and applies their defaults. It then calls the server's store, fault
 * table or call counters, and answers through sendJson. Successful writes answer {"ok":true};
 * refused requests answer an {"error": ...} object with a 4xx status.
 */
#include "TAdminEndpoint.h"

#include "TSandboxServer.h"
#include "TextUtils.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <httplib.h>

namespace {

QString param(const httplib::Request& req, const char* name, const QString& fallback = {})
{
    // has_param tells a missing field from an empty one: only a missing field gets the fallback,
    // and a present but empty one stays empty.
    return req.has_param(name) ? TextFromUtf8(req.get_param_value(name)) : fallback;
}

qint64 number(const httplib::Request& req, const char* name, qint64 fallback)
{
    bool ok = false;
    // A missing, empty or non-numeric value fails the conversion and yields the fallback, so
    // sms=abc gives 1000 just as no sms field does.
    const qint64 v = param(req, name).toLongLong(&ok);
    return ok ? v : fallback;
}

void sendJson(httplib::Response& res, const QJsonValue& value, int status = 200)
{
    res.status = status;
    // Anything that is not an array goes through toObject, so a value that is neither array nor
    // object would be sent as {}.
    const QJsonDocument doc =
        value.isArray() ? QJsonDocument(value.toArray()) : QJsonDocument(value.toObject());
    QByteArray json = doc.toJson(QJsonDocument::Compact);
    // U+FEFF leaves escaped: some readers (Qt's among them) drop it at the start of a string as a
    // byte-order mark. Its three bytes stand for nothing else in UTF-8, and only strings hold it.
    json.replace("\xEF\xBB\xBF", "\\ufeff");
    res.set_content(json.toStdString(), "application/json; charset=utf-8");
}

void sendError(httplib::Response& res, int status, const QString& message)
{
    sendJson(res, QJsonObject{{QStringLiteral("error"), message}}, status);
}

QString now()
{
    // Local time of the sandbox, without a time zone.
    return QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

} // namespace

void TAdminEndpoint::Mount(TSandboxServer& server)
{
    // The handlers keep this pointer, so the server must outlive its HTTP routes.
    TSandboxServer* s = &server;
    httplib::Server& http = server.http();
    const auto ok = [](httplib::Response& res) { sendJson(res, QJsonObject{{QStringLiteral("ok"), true}}); };

    http.Get("/admin/ping", [ok](const httplib::Request&, httplib::Response& res) { ok(res); });

    http.Post("/admin/account", [s, ok](const httplib::Request& req, httplib::Response& res) {
        TSandboxAccount a;
        a.corpId = param(req, "corp");
        // corp is the only required field; every other field has a default.
        if (a.corpId.isEmpty())
            return sendError(res, 400, QStringLiteral("corp is required"));
        // Only the MD5 digest of the password is stored; a missing pwd still gives a digest, that
        // of the empty string.
        a.pwdMd5 = Md5Hex(param(req, "pwd"));
        a.smsBalance = number(req, "sms", 1000);
        a.mmsBalance = number(req, "mms", 100);
        // Any non-zero number registers the account; registered=0 leaves it unregistered, and a
        // missing or unreadable value counts as 1.
        a.registered = number(req, "registered", 1) != 0;
        a.corpName = param(req, "corpName");
        a.linkMan = param(req, "linkMan");
        a.tel = param(req, "tel");
        a.mobile = param(req, "mobile");
        a.email = param(req, "email");
        a.memo = param(req, "memo");
        s->store().putAccount(a);
        ok(res);
    });

    http.Get("/admin/account", [s](const httplib::Request& req, httplib::Response& res) {
        // A request without corp looks up the empty id and, when that is not found, gets the 404.
        const auto a = s->store().account(param(req, "corp"));
        if (!a)
            return sendError(res, 404, QStringLiteral("no such account"));
        sendJson(res, QJsonObject{{QStringLiteral("corp"), a->corpId},
                                  {QStringLiteral("pwdMd5"), a->pwdMd5},
                                  {QStringLiteral("sms"), a->smsBalance},
                                  {QStringLiteral("mms"), a->mmsBalance},
                                  {QStringLiteral("registered"), a->registered},
                                  {QStringLiteral("corpName"), a->corpName},
                                  {QStringLiteral("linkMan"), a->linkMan},
                                  {QStringLiteral("tel"), a->tel},
                                  {QStringLiteral("mobile"), a->mobile},
                                  {QStringLiteral("email"), a->email},
                                  {QStringLiteral("memo"), a->memo}});
    });

    http.Post("/admin/card", [s, ok](const httplib::Request& req, httplib::Response& res) {
        // type defaults to 0 and amount to 100; the type is cast from number's qint64 to int.
        s->store().putCard(param(req, "card"), param(req, "pwd"), static_cast<int>(number(req, "type", 0)),
                           number(req, "amount", 100));
        ok(res);
    });

    http.Post("/admin/sms", [s, ok](const httplib::Request& req, httplib::Response& res) {
        // The values fill TIncomingSms in declaration order, so this order must follow that
        // struct's fields; date falls back to the time of this request and senddate to empty.
        s->store().queueSms(param(req, "corp"),
                            TIncomingSms{param(req, "phone"), param(req, "content"), param(req, "ext"),
                                         param(req, "sp"), param(req, "cell"), param(req, "date", now()),
                                         param(req, "senddate")});
        ok(res);
    });

    http.Post("/admin/mms", [s, ok](const httplib::Request& req, httplib::Response& res) {
        TIncomingMms m;
        m.phone = param(req, "phone");
        m.title = param(req, "title");
        // content arrives as base64 text; QByteArray::fromBase64 in its default mode skips
        // characters outside the alphabet instead of failing.
        m.content = QByteArray::fromBase64(param(req, "content").toLatin1());
        m.extCode = param(req, "ext");
        m.sp = param(req, "sp");
        m.cell = param(req, "cell");
        // A missing date takes the time of this request; senddate stays empty when absent.
        m.receivedAt = param(req, "date", now());
        m.sendDate = param(req, "senddate");
        s->store().queueMms(param(req, "corp"), m);
        ok(res);
    });

    http.Get("/admin/journal", [s](const httplib::Request& req, httplib::Response& res) {
        QJsonArray rows;
        // One JSON object per journal entry, in the order the store returns them.
        for (const TSandboxJournalEntry& e : s->store().journal(param(req, "corp")))
            rows.append(QJsonObject{{QStringLiteral("id"), e.id},
                                    {QStringLiteral("batch"), e.batch},
                                    {QStringLiteral("transport"), e.transport},
                                    {QStringLiteral("operation"), e.operation},
                                    {QStringLiteral("corp"), e.corpId},
                                    {QStringLiteral("phone"), e.phone},
                                    {QStringLiteral("content"), e.content},
                                    {QStringLiteral("contentLength"), e.contentLength},
                                    {QStringLiteral("title"), e.title},
                                    {QStringLiteral("extCode"), e.extCode},
                                    {QStringLiteral("sendTime"), e.sendTime},
                                    {QStringLiteral("recNo"), e.recNo}});
        sendJson(res, rows);
    });

    // The calls of the services being answered at once: now, and the most since the last POST.
    http.Get("/admin/stats", [s](const httplib::Request&, httplib::Response& res) {
        sendJson(res, QJsonObject{{QStringLiteral("callsInFlight"), s->callsInFlight()},
                                  {QStringLiteral("mostCallsInFlight"), s->mostCallsInFlight()}});
    });
    http.Post("/admin/stats", [s, ok](const httplib::Request&, httplib::Response& res) {
        s->resetMostCallsInFlight();
        ok(res);
    });

    http.Post("/admin/poison", [s, ok](const httplib::Request& req, httplib::Response& res) {
        s->store().setPoison(param(req, "text"));
        ok(res);
    });

    http.Post("/admin/fault", [s, ok](const httplib::Request& req, httplib::Response& res) {
        const QString kind = param(req, "kind");
        // kind=none clears the fault table and ignores the other fields.
        if (kind == QLatin1String("none")) {
            s->faults().clear();
            return ok(res);
        }
        const auto k = TSandboxFault::KindFromName(kind);
        // An unknown or missing kind is refused before the table is touched.
        if (!k)
            return sendError(res, 400,
                             QStringLiteral("kind must be none, delay, http500, soapfault, refusal, "
                                            "malformed or drop"));
        TSandboxFault f;
        f.kind = *k;
        f.operation = param(req, "op");
        // count, after and ms default to 0 and are cast to int; op and text default to empty.
        f.count = static_cast<int>(number(req, "count", 0));
        f.after = static_cast<int>(number(req, "after", 0));
        f.delayMs = static_cast<int>(number(req, "ms", 0));
        f.text = param(req, "text");
        s->faults().set(f);
        ok(res);
    });
}
