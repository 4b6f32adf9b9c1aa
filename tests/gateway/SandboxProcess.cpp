/*
 * Starts the sandbox server with a database in its own temporary folder, reads the port and scheme
 * it reports on its first line of output, and stops it with SIGTERM, then kill. url builds
 * loopback addresses on that port. admin posts form-encoded fields and get fetches a path, each
 * with a new THttpClient, and both throw std::runtime_error on any status other than 200.
 * addAccount, addCard and setFault are admin posts, while account, stats and journal parse get
 * answers as JSON.
 */
#include "SandboxProcess.h"

#include "THttpClient.h"

#include <QJsonDocument>
#include <QUrl>

#include <stdexcept>

#ifndef ZUVO_SANDBOX_EXE
#error "ZUVO_SANDBOX_EXE must name the zuvo-sandbox executable"
#endif

TSandboxProcess::TSandboxProcess(const QStringList& extraArgs)
{
    process_.setProcessChannelMode(QProcess::SeparateChannels);
    // --port 0 leaves the choice of port to the sandbox. extraArgs follow the fixed arguments.
    process_.start(QStringLiteral(ZUVO_SANDBOX_EXE),
                   QStringList{QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--db"),
                               dir_.filePath(QStringLiteral("sandbox.db"))} +
                       extraArgs);
    if (!process_.waitForStarted(10000))
        throw std::runtime_error("zuvo-sandbox did not start: " + process_.errorString().toStdString());
    // The first line names the port it bound.
    QByteArray line;
    // Gathers output until a whole line has arrived, waiting up to 10 seconds each time. The
    // process is stopped before throwing, so it does not outlive the failure.
    while (!line.contains('\n')) {
        if (!process_.waitForReadyRead(10000)) {
            stop();
            throw std::runtime_error("zuvo-sandbox did not report its port");
        }
        line += process_.readAllStandardOutput();
    }
    if (line.contains("https://"))
        scheme_ = QStringLiteral("https");
    const qsizetype colon = line.lastIndexOf(':');
    port_ = line.mid(colon + 1).trimmed().toInt();
    if (port_ <= 0) {
        stop();
        throw std::runtime_error("zuvo-sandbox reported no port: " + line.toStdString());
    }
}

TSandboxProcess::~TSandboxProcess()
{
    stop();
}

void TSandboxProcess::stop()
{
    // Returns at once for a process that is not running, so stop may be called more than once, as
    // the constructor's error paths and the destructor do.
    if (process_.state() == QProcess::NotRunning)
        return;
    process_.terminate(); // SIGTERM to this process's PID
    if (!process_.waitForFinished(10000)) {
        process_.kill();
        process_.waitForFinished(5000);
    }
}

QString TSandboxProcess::url(const QString& path) const
{
    return QStringLiteral("%1://127.0.0.1:%2%3").arg(scheme_).arg(port_).arg(path);
}

QJsonObject TSandboxProcess::admin(const QString& path, const QMap<QString, QString>& fields)
{
    QByteArray form;
    // QMap iterates in key order, so the form lists fields sorted by key. For example, {kind:
    // none, count: 1} becomes count=1&kind=none, with keys and values percent-encoded.
    for (auto it = fields.begin(); it != fields.end(); ++it) {
        if (!form.isEmpty())
            form += '&';
        form += QUrl::toPercentEncoding(it.key()) + '=' + QUrl::toPercentEncoding(it.value());
    }
    THttpClient http;
    const THttpReply reply = http.post(url(path), form, {"Content-Type: application/x-www-form-urlencoded"});
    if (reply.status != 200)
        throw std::runtime_error("sandbox admin " + path.toStdString() + ": " + reply.body.toStdString());
    // A body that is not a JSON object yields an empty QJsonObject, not an error.
    return QJsonDocument::fromJson(reply.body).object();
}

QByteArray TSandboxProcess::get(const QString& path)
{
    THttpClient http;
    const THttpReply reply = http.get(url(path));
    if (reply.status != 200)
        throw std::runtime_error("sandbox admin " + path.toStdString() + ": " + reply.body.toStdString());
    return reply.body;
}

void TSandboxProcess::addAccount(const QString& corp, const QString& pwd, qint64 sms, qint64 mms)
{
    admin(QStringLiteral("/admin/account"), {{QStringLiteral("corp"), corp},
                                             {QStringLiteral("pwd"), pwd},
                                             {QStringLiteral("sms"), QString::number(sms)},
                                             {QStringLiteral("mms"), QString::number(mms)}});
}

void TSandboxProcess::addCard(const QString& card, const QString& pwd, int type, qint64 amount)
{
    admin(QStringLiteral("/admin/card"), {{QStringLiteral("card"), card},
                                          {QStringLiteral("pwd"), pwd},
                                          {QStringLiteral("type"), QString::number(type)},
                                          {QStringLiteral("amount"), QString::number(amount)}});
}

void TSandboxProcess::setFault(const QString& kind, const QMap<QString, QString>& fields)
{
    QMap<QString, QString> f = fields;
    // Overwrites any "kind" already in fields, so the kind argument always wins.
    f.insert(QStringLiteral("kind"), kind);
    admin(QStringLiteral("/admin/fault"), f);
}

QJsonObject TSandboxProcess::account(const QString& corp)
{
    // The corp is percent-encoded into the query string, so characters like & or spaces in it
    // cannot break the query.
    return QJsonDocument::fromJson(get(QStringLiteral("/admin/account?corp=") +
                                       QString::fromLatin1(QUrl::toPercentEncoding(corp))))
        .object();
}

QJsonObject TSandboxProcess::stats()
{
    return QJsonDocument::fromJson(get(QStringLiteral("/admin/stats"))).object();
}

QJsonArray TSandboxProcess::journal(const QString& corp)
{
    return QJsonDocument::fromJson(get(QStringLiteral("/admin/journal?corp=") +
                                       QString::fromLatin1(QUrl::toPercentEncoding(corp))))
        .array();
}
