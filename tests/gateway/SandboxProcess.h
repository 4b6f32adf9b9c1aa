#pragma once
// The sandbox gateway as a real process on a free loopback port, for tests of every subsystem: started
// with its own database file, seeded and steered through its admin interface, ended by its PID.

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QMap>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

class TSandboxProcess
{
public:
    // Starts the executable; throws std::runtime_error when it does not come up.
    explicit TSandboxProcess(const QStringList& extraArgs = {});
    ~TSandboxProcess();
    TSandboxProcess(const TSandboxProcess&) = delete;
    TSandboxProcess& operator=(const TSandboxProcess&) = delete;

    int port() const { return port_; }
    // "http://127.0.0.1:<port>" + path ("https://" when started with --tls-cert).
    QString url(const QString& path = {}) const;
    QString zuvoWSDescription() const { return url(QStringLiteral("/WSS/ZuvoWS.asmx?WSDL")); }
    QString sservice1Endpoint() const { return url(QStringLiteral("/soap?service=SService1")); }

    // Admin calls; each throws std::runtime_error unless the sandbox answers 200.
    QJsonObject admin(const QString& path, const QMap<QString, QString>& fields);
    void addAccount(const QString& corp, const QString& pwd, qint64 sms = 1000, qint64 mms = 100);
    void queueSms(const QMap<QString, QString>& fields) { admin(QStringLiteral("/admin/sms"), fields); }
    void queueMms(const QMap<QString, QString>& fields) { admin(QStringLiteral("/admin/mms"), fields); }
    void addCard(const QString& card, const QString& pwd, int type, qint64 amount);
    // kind: none, delay, http500, soapfault, refusal, malformed, drop (see the sandbox's README).
    void setFault(const QString& kind, const QMap<QString, QString>& fields = {});
    QJsonObject account(const QString& corp);
    QJsonArray journal(const QString& corp = {});
    // The calls of the services being answered at once: "callsInFlight" now, "mostCallsInFlight" since the
    // last resetStats().
    QJsonObject stats();
    void resetStats() { admin(QStringLiteral("/admin/stats"), {}); }

    // Ends the process by its PID (SIGTERM, then SIGKILL) and waits for it.
    void stop();

private:
    QByteArray get(const QString& path);

    QTemporaryDir dir_;
    QProcess process_;
    int port_ = 0;
    QString scheme_ = QStringLiteral("http");
};
