#pragma once
// The panel's main window: the buttons, the status lines and the log view over TMainPanel, and the
// tray icon with its menu. Closing the window hides it to the tray; only "退出" ends the program. On a
// desktop without a tray the window is the way in: it opens at start and closing it minimises it; a
// tray that appears later takes the icon, and one that goes away gives the window back.

#include "AccountOperations.h"
#include "EngineWatch.h"
#include "MainPanel.h"
#include "MessageBoxPrompt.h"

#include <QSystemTrayIcon>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>

class QMenu;
class TGlobal;

namespace Ui {
class TFrmMain;
}

class TFrmMain : public QWidget
{
    Q_OBJECT

public:
    // `prompt` receives the window's messages (message boxes titled "信息" when none is given).
    explicit TFrmMain(TGlobal& settings, TPrompt* prompt = nullptr, QWidget* parent = nullptr);
    ~TFrmMain() override;

    // The creation steps of the program's start: the tray balloon, RefreshState, the stall check on,
    // the shortcuts on the desktop and in the autostart folder (failures ignored). Without a tray the
    // window opens at once.
    void StartUp();
    // Shows the window from the tray (menu "打开", a double click, the balloon).
    void ShowFromTray();

    // Whether the desktop has a tray (default: QSystemTrayIcon::isSystemTrayAvailable) and whether the
    // icon sits in it yet (default: the icon has left the screen's corner where it is drawn before the
    // tray takes it). Seams of the tests.
    void SetTrayProbes(std::function<bool()> available, std::function<bool()> iconPlaced);
    // The panel lives in the tray (the tray was there at the last look).
    bool InTray() const { return m_inTray; }
    // Looks for a tray that appeared or went away (every second while the program runs).
    void CheckTray();
    // The start balloon waits for the icon to sit in the tray.
    bool BalloonPending() const { return m_balloonWait.isActive(); }
    // One look at the engine (every five seconds while the program runs): the tray's icon by the
    // service's state (its name in the icon's property "iconKey"), its hint, and the notices due.
    void WatchEngine();

    TMainPanel& Panel() { return m_panel; }
    QSystemTrayIcon& Tray() { return m_tray; }
    QMenu& TrayMenu() { return *m_trayMenu; }
    // The window's controls by their names, for the tests.
    Ui::TFrmMain& Controls() { return *ui; }

    // "退出": the program ends (the engine's service is neither stopped nor started), once a restart of
    // the stall check under way has started the engine again.
    void RequestExit();

signals:
    // The program may end now.
    void exitRequested();
    // A notice shown beside the tray icon.
    void notified(const QString& text);

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void render();
    void notify(const std::optional<TEngineWatch::Notice>& notice);
    // The balloon "正在运行..." once the icon sits in the tray.
    void showBalloon();
    void showBalloonWhenPlaced();
    void openLogFolder();
    void openHelp();
    void showAbout();
    void openSettings();
    // The account buttons; without a data module they end with "此功能尚未提供".
    TAccountOperations accountOperations();
    void openRegistration();
    void unregister();
    void openChargeUp();
    void openPasswordChange();
    void showAccountInfo();
    void openTestSms();
    void openTestMms();
    void openSmsRecords();
    void openMmsRecords();
    // Runs one button's action; a message that ends the action stops it quietly.
    void dispatch(const std::function<void()>& action);

    TGlobal& m_settings;
    TMessageBoxPrompt m_boxPrompt;
    TPrompt* m_givenPrompt; // the dialogs' too; null: each window shows its own message boxes
    TPrompt& m_prompt;
    std::unique_ptr<Ui::TFrmMain> ui;
    TMainPanel m_panel;
    QSystemTrayIcon m_tray;
    QMenu* m_trayMenu;
    std::function<bool()> m_trayAvailable;
    std::function<bool()> m_iconPlaced;
    QTimer m_trayWatch;
    QTimer m_balloonWait;
    TEngineWatch m_watch;
    QTimer m_engineWatch;
    int m_balloonPolls = 0;
    bool m_inTray = false;
    bool m_centred = false;
};
