#include "THttpClient.h"

#include "Global.h"
#include "TGatewayError.h"

#include <QUrl>

#include <curl/curl.h>

#include <algorithm>
#include <mutex>

namespace {

std::once_flag curlInit;

struct Sink
{
    QByteArray* body;
    qint64 limit;
    bool overflow = false;
};

size_t writeBody(char* data, size_t size, size_t count, void* user)
{
    auto* sink = static_cast<Sink*>(user);
    const size_t n = size * count;
    if (sink->body->size() + static_cast<qint64>(n) > sink->limit) {
        sink->overflow = true;
        return 0; // makes curl stop with a write error
    }
    sink->body->append(data, static_cast<qsizetype>(n));
    return n;
}

// Whether any of the request may have reached the server when the exchange failed with `rc`. A call that
// failed while connecting (refused, no such host, the TLS handshake) delivered nothing, also when libcurl
// had first written the request to a kept-alive connection that the server had closed meanwhile and
// then failed to open a new one: its count of request bytes includes that dead connection's. Otherwise
// bytes of the request on the wire (its header counts) mean the server may have acted on it.
bool requestDelivered(CURL* c, CURLcode rc)
{
    switch (rc) {
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_URL_MALFORMAT:
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_CONNECT:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_ENGINE_NOTFOUND:
    case CURLE_SSL_ENGINE_SETFAILED:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_CRL_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
        return false;
    default:
        break;
    }
    // A timeout before any connection was ready for the request (a connect that never completed).
    curl_off_t pretransfer = 0;
    if (rc == CURLE_OPERATION_TIMEDOUT &&
        curl_easy_getinfo(c, CURLINFO_PRETRANSFER_TIME_T, &pretransfer) == CURLE_OK && pretransfer == 0)
        return false;
    long requestBytes = 0;
    curl_off_t bodyBytes = 0;
    curl_easy_getinfo(c, CURLINFO_REQUEST_SIZE, &requestBytes);
    curl_easy_getinfo(c, CURLINFO_SIZE_UPLOAD_T, &bodyBytes);
    return requestBytes > 0 || bodyBytes > 0;
}

} // namespace

struct THttpClient::Handle
{
    CURL* curl = nullptr;
    ~Handle()
    {
        if (curl)
            curl_easy_cleanup(curl);
    }
};

namespace {
thread_local std::optional<std::chrono::steady_clock::time_point> callDeadline;
} // namespace

TCallDeadline::TCallDeadline(std::chrono::steady_clock::time_point until) : previous_(callDeadline)
{
    callDeadline = until;
}

TCallDeadline::~TCallDeadline()
{
    callDeadline = previous_;
}

long TCallDeadline::CapMs(long timeoutMs)
{
    if (!callDeadline)
        return timeoutMs;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*callDeadline -
                                                                            std::chrono::steady_clock::now());
    return std::min(timeoutMs, std::max(static_cast<long>(left.count()), 1000L));
}

THttpOptions THttpOptions::FromGlobal()
{
    THttpOptions o;
    if (Global) {
        o.connectTimeout = Global->HttpConnectTimeout;
        o.timeout = Global->HttpTimeout;
        o.maxResponse = Global->HttpMaxResponse;
        o.caFile = Global->TlsCAFile;
    }
    return o;
}

QString UrlForMessage(const QString& url)
{
    QUrl u(url);
    if (!u.isValid())
        return url.left(200);
    return u.toString(QUrl::RemoveUserInfo | QUrl::RemoveQuery | QUrl::RemoveFragment);
}

THttpClient::THttpClient(const THttpOptions& options) : handle_(std::make_unique<Handle>()), options_(options)
{
    std::call_once(curlInit, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

THttpClient::~THttpClient() = default;

THttpReply THttpClient::post(const QString& url, const QByteArray& body, const QList<QByteArray>& headers)
{
    return perform(url, &body, headers);
}

THttpReply THttpClient::get(const QString& url)
{
    return perform(url, nullptr, {});
}

THttpReply THttpClient::perform(const QString& url, const QByteArray* body, const QList<QByteArray>& headers)
{
    const QString where = (body ? QStringLiteral("POST ") : QStringLiteral("GET ")) + UrlForMessage(url);
    if (!handle_->curl)
        handle_->curl = curl_easy_init();
    CURL* c = handle_->curl;
    if (!c)
        throw TGatewayError(TGatewayError::Kind::Transport,
                            where + QStringLiteral(": cannot create an HTTP handle"));
    // Options are set afresh for every call; the handle itself stays so its connection cache survives.
    curl_easy_reset(c);

    THttpReply reply;
    Sink sink{&reply.body, options_.maxResponse};
    char errors[CURL_ERROR_SIZE] = {};
    const QByteArray urlBytes = url.toUtf8();
    const QByteArray caFile = options_.caFile.toLocal8Bit();
    const QByteArray proxyUser = options_.proxyUser.toUtf8();
    const QByteArray proxyPass = options_.proxyPass.toUtf8();

    curl_easy_setopt(c, CURLOPT_URL, urlBytes.constData());
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errors);
    const long timeoutMs = TCallDeadline::CapMs(static_cast<long>(options_.timeout) * 1000);
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS,
                     std::min(static_cast<long>(options_.connectTimeout) * 1000, timeoutMs));
    curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, timeoutMs);
    curl_easy_setopt(c, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(options_.maxResponse));
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, writeBody);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &sink);
    curl_easy_setopt(c, CURLOPT_TCP_NODELAY, 1L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!caFile.isEmpty()) {
        // CAINFO replaces the default bundle; the system's folder keeps the public authorities trusted.
        curl_easy_setopt(c, CURLOPT_CAINFO, caFile.constData());
        curl_easy_setopt(c, CURLOPT_CAPATH, "/etc/ssl/certs");
    }
    if (!options_.userAgent.isEmpty())
        curl_easy_setopt(c, CURLOPT_USERAGENT, options_.userAgent.constData());

    // "The system's proxy" on Linux is the one the standard environment variables name (http_proxy,
    // https_proxy, all_proxy, no_proxy); libcurl reads them itself when no proxy is set. Direct calls set
    // an empty proxy, which makes libcurl ignore those variables.
    if (options_.useSystemProxy) {
        if (!proxyUser.isEmpty() || !proxyPass.isEmpty()) {
            curl_easy_setopt(c, CURLOPT_PROXYUSERNAME, proxyUser.constData());
            curl_easy_setopt(c, CURLOPT_PROXYPASSWORD, proxyPass.constData());
            curl_easy_setopt(c, CURLOPT_PROXYAUTH, CURLAUTH_ANY);
        }
    } else {
        curl_easy_setopt(c, CURLOPT_PROXY, "");
    }

    curl_slist* list = nullptr;
    for (const QByteArray& h : headers)
        list = curl_slist_append(list, h.constData());
    // Servers that never answer "100 Continue" would otherwise cost a second on every large request.
    list = curl_slist_append(list, "Expect:");
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, list);
    if (body) {
        curl_easy_setopt(c, CURLOPT_POST, 1L);
        curl_easy_setopt(c, CURLOPT_POSTFIELDS, body->constData());
        curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body->size()));
    } else {
        curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
    }

    const CURLcode rc = curl_easy_perform(c);
    curl_slist_free_all(list);
    if (rc != CURLE_OK) {
        QString why;
        if (sink.overflow || rc == CURLE_FILESIZE_EXCEEDED)
            why = QStringLiteral("answer larger than %1 bytes").arg(options_.maxResponse);
        else
            why = QString::fromUtf8(errors[0] ? errors : curl_easy_strerror(rc)).trimmed();
        const bool sent = requestDelivered(c, rc);
        // The handle may hold a half-read connection: start the next call on a fresh one.
        curl_easy_cleanup(c);
        handle_->curl = nullptr;
        throw TGatewayError(TGatewayError::Kind::Transport, where + QStringLiteral(": ") + why, sent);
    }
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &reply.status);
    curl_easy_getinfo(c, CURLINFO_NUM_CONNECTS, &reply.newConnections);
    char* type = nullptr;
    if (curl_easy_getinfo(c, CURLINFO_CONTENT_TYPE, &type) == CURLE_OK && type)
        reply.contentType = QByteArray(type);
    return reply;
}
