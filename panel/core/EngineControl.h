#pragma once
// The panel's start and stop of the engine's service: the status text, a start that installs a missing
// service through the set-up scripts, and a stop that also ends every engine process of the program
// folder, the stubborn ones after a grace period. A stop that a person asked for (the panel's button,
// zuvoctl) is recorded in run/, so that a panel's pending restart of the engine knows of it.

#include "Prompt.h"
#include "ServiceManager.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>
#include <memory>

class QThread;

class TEngineControl : public QObject
{
    Q_OBJECT

public:
    using TManagerFactory = std::function<std::unique_ptr<TServiceManager>()>;

    // `appPath` is the program folder with a trailing "/".
    TEngineControl(const QString& appPath, TPrompt& prompt, QObject* parent = nullptr);
    // Waits for a start still under way.
    ~TEngineControl() override;

    const QString svcname = QStringLiteral("QVService");
    const QString SvcFile = QStringLiteral("ZuvoEngineSVC");

    // The manager of the program folder's service (by default the backend of the machine, with the
    // environment's overrides).
    std::unique_ptr<TServiceManager> Manager() const;
    void SetManagerFactory(TManagerFactory factory) { m_factory = std::move(factory); }

    // "获取错误", one of the seven state texts, or "未知".
    QString Status() const;
    // The start operation: true when the service runs or its start was accepted. Messages go to the
    // prompt ("服务不存在，文件不完整,请重新安装", "打开服务失败", "打开服务管理器失败:" + reason,
    // "启动服务失败:" + reason).
    bool Start();
    // The same on a thread of its own, so that a window never waits for the service manager or the
    // set-up scripts: startFinished() follows, after the messages. A start already under way is not
    // asked for twice.
    void StartInBackground();
    bool IsStarting() const { return m_startThread != nullptr; }

    // Who asks for a stop: a person (recorded for the panel's pending restart) or the stall check's
    // restart.
    enum class StopBy
    {
        Person,
        Restart,
    };
    // The stop operation: requests the stop ("打开服务失败" only with `showErrors`), asks every engine
    // process of this program folder to end as the service does (SIGTERM), and kills those still
    // running after the grace period. Returns whether the service accepted the request; emits
    // stopFinished() once no engine process of the folder is left or the stragglers were killed.
    bool Stop(bool showErrors, StopBy by = StopBy::Person);
    bool IsStopping() const { return m_finishTimer.isActive(); }
    // Milliseconds an engine gets to end before it is killed (default 15000).
    void SetStopGrace(int ms) { m_graceMs = ms; }
    // When a person last asked this program folder's engine to stop (milliseconds since the epoch; 0
    // when never), from any process.
    qint64 LastPersonStop() const;

    // The engine's executable of this program folder, the name its processes are matched by.
    QString EnginePath() const { return m_appPath + SvcFile; }

signals:
    void stopFinished();
    void startFinished(bool started);

private:
    void pollStop();
    void finishStop();
    void recordPersonStop() const;
    QString stopRecordPath() const;

    QString m_appPath;
    TPrompt& m_prompt;
    TManagerFactory m_factory;
    QTimer m_finishTimer;
    qint64 m_stopDeadline = 0;
    int m_graceMs = 15000;
    QThread* m_startThread = nullptr;
};
