#pragma once
// The main window's state and timers without the widgets: what RefreshState decides, the five-second
// status tick with the log view, the five-minute stall check, and the engine's start and stop. The
// tray program shows this state; tests drive it without a screen.

#include "EngineControl.h"
#include "Prompt.h"
#include "StallCheck.h"
#include "StoreConnection.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>

class TGlobal;

class TMainPanel : public QObject
{
    Q_OBJECT

public:
    // What the window shows.
    struct TView
    {
        QString statusLine;          // Label1
        QString transport;           // Label2: "[" + method + "]"
        bool accountActions = false; // the eight buttons that need an account
        bool startEnabled = false;   // BtnStart
        bool stopEnabled = false;    // BtnStop
        QString logText;             // Memo1
        QString leaseLine;           // LabelLease: which engine sends on the store
    };

    TMainPanel(TGlobal& settings, TPrompt& prompt, QObject* parent = nullptr);

    const TView& View() const { return m_view; }
    TEngineControl& Engine() { return m_engine; }

    // Re-reads the account and store settings: false with a hint in the status line when one is
    // missing; otherwise starts the status tick and runs one tick at once.
    bool RefreshState();
    // One status tick: the service status with its dots, the start and stop buttons, the log view.
    void StatusTick();
    // The window was shown (ticks resume when the settings are complete) or hidden to the tray.
    void WindowShown();
    void WindowHidden();
    bool StatusTimerActive() const { return m_timer1.isActive(); }
    int TickCount() const { return m_fInt; }

    // CheckBox1: the stall check runs every five minutes while on (also while the window is hidden);
    // switching it on starts a new period, switching it off cancels a restart under way.
    void SetStallCheckOn(bool on);
    bool StallCheckOn() const { return m_timer2.isActive(); }
    // One stall check now. A restart stops the engine, waits for it to end, pauses, then starts it;
    // stallCheckDone() follows when everything the check set off has happened, or it was cancelled.
    TStallCheck::Outcome RunStallCheck();
    // A restart's start is still to come (its stop or its pause under way).
    bool RestartPending() const { return m_restart != TRestart::None; }

    // The start operation (BtnStart, the stall check), on a thread of its own: the window goes on.
    void StartEngine();
    // The stop operation: `fromButton` shows the service's error messages (BtnStop itself). A stop
    // asked for by a person cancels a pending restart.
    bool StopEngine(bool fromButton);

    // "退出": true when the panel may end now. A restart under way is completed first, without its
    // pause (the engine is never left stopped by half a restart); readyToExit() follows.
    bool PrepareExit();

    // The log folder to open; "没有日志" ends the action when it does not exist.
    QString LogFolder();
    // The user guide of the program folder.
    QString HelpDocument() const;
    // Opens `path` (the log folder, the user guide) with the desktop's launcher `launch`, which answers
    // false when it cannot be started. A path that is not there, or no launcher, is told: "无法打开:" +
    // the path. True when the launcher took it.
    bool OpenOnDesktop(const QString& path, const std::function<bool(const QString&)>& launch);
    // The log lines of the last stall check.
    QStringList LastCheckLines() const { return m_checkLines; }

    // Seams of the tests: the clock of the stall check, the pause between a restart's stop and start
    // (10000 ms) and the timer periods (5000 and 300000 ms).
    void SetClock(std::function<QDateTime()> now) { m_now = std::move(now); }
    void SetRestartPause(int ms) { m_restartPause.setInterval(ms); }
    void SetTimerPeriods(int statusMs, int stallMs);

signals:
    void changed();
    void stallCheckDone(TStallCheck::Outcome outcome);
    // The stall check found a stalled queue and begins a restart of the engine.
    void restartBegun();
    void readyToExit();

private:
    // A restart of the stall check: its stop, the pause, its start.
    enum class TRestart
    {
        None,
        Stopping,
        Pausing,
        Starting,
    };
    void readLogView();
    void onStopFinished();
    void onStartFinished();
    void startRestart();
    bool personStoppedSinceRestart() const;
    // Ends a pending restart without its start, with the log line "自动检查重启取消:" + `why`.
    void cancelRestart(const QString& why);

    TGlobal& m_settings;
    TPrompt& m_prompt;
    TEngineControl m_engine;
    TView m_view;
    QTimer m_timer1;
    QTimer m_timer2;
    int m_fInt = 0;
    bool m_eTime = false;
    // Which engine holds the store's lease, read every LeaseReadMs on a connection kept open.
    void readLease();
    TStoreConnection m_leaseStore;
    QElapsedTimer m_leaseRead;
    static constexpr qint64 LeaseReadMs = 30000;
    TRestart m_restart = TRestart::None;
    qint64 m_restartSince = 0; // when the restart was decided (milliseconds since the epoch)
    bool m_exitPending = false;
    bool m_checkStart = false; // a start of the stall check is under way
    QTimer m_restartPause;
    std::function<QDateTime()> m_now;
    QStringList m_checkLines;
};
