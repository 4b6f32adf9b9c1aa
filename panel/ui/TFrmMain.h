#pragma once
// The panel's main window: the buttons, the status lines and the log view over TMainPanel, and the
// tray icon with its menu. Closing the window hides it to the tray; only "退出" ends the program.

#include "AccountOperations.h"
#include "MainPanel.h"
#include "MessageBoxPrompt.h"

#include <QSystemTrayIcon>
#include <QWidget>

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
    // the shortcuts on the desktop and in the autostart folder (failures ignored).
    void StartUp();
    // Shows the window from the tray (menu "打开", a double click, the balloon).
    void ShowFromTray();

    TMainPanel& Panel() { return m_panel; }
    QSystemTrayIcon& Tray() { return m_tray; }
    QMenu& TrayMenu() { return *m_trayMenu; }
    // The window's controls by their names, for the tests.
    Ui::TFrmMain& Controls() { return *ui; }

signals:
    // "退出" was chosen: the program ends (the engine's service is neither stopped nor started).
    void exitRequested();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void render();
    void showBalloon();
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
    bool m_centred = false;
};
