#include "TFrmMain.h"

#include "ui_TFrmMain.h"

#include "DesktopHelpers.h"
#include "DialogParts.h"
#include "Global.h"
#include "PanelLook.h"
#include "TDM.h"
#include "TFrmAbout.h"
#include "TFrmAccCharge.h"
#include "TFrmAccReg.h"
#include "TFrmChgPass.h"
#include "TFrmSendQuery.h"
#include "TFrmSetting.h"
#include "TFrmTest.h"
#include "TrayIcons.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QMenu>
#include <QScreen>
#include <QUrl>

#include <exception>

TFrmMain::TFrmMain(TGlobal& settings, TPrompt* prompt, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint),
      m_settings(settings), m_boxPrompt(this), m_givenPrompt(prompt),
      m_prompt(prompt ? *prompt : m_boxPrompt), ui(std::make_unique<Ui::TFrmMain>()),
      m_panel(settings, m_prompt), m_tray(this), m_trayMenu(new QMenu(this))
{
    ui->setupUi(this);
    setWindowTitle(PanelTitle());
    setWindowIcon(PanelIcon());
    ui->Label1->setFont(KaiFont());
    ui->Label2->setFont(KaiFont());

    const auto on = [this](QPushButton* button, void (TFrmMain::*action)()) {
        connect(button, &QPushButton::clicked, this,
                [this, action] { dispatch([this, action] { (this->*action)(); }); });
    };
    on(ui->BtnSetting, &TFrmMain::openSettings);
    on(ui->BtnReg, &TFrmMain::openRegistration);
    on(ui->BtnUnReg, &TFrmMain::unregister);
    on(ui->BtnCharge, &TFrmMain::openChargeUp);
    on(ui->BtnPass, &TFrmMain::openPasswordChange);
    on(ui->BtnInfo, &TFrmMain::showAccountInfo);
    on(ui->BtnTest, &TFrmMain::openTestSms);
    on(ui->BtnTestMMS, &TFrmMain::openTestMms);
    on(ui->BtnSendQuery, &TFrmMain::openSmsRecords);
    on(ui->BtnSendQueryMMS, &TFrmMain::openMmsRecords);
    on(ui->BtnAbout, &TFrmMain::showAbout);
    on(ui->BtnLog, &TFrmMain::openLogFolder);
    on(ui->Btnhelp, &TFrmMain::openHelp);
    connect(ui->BtnStart, &QPushButton::clicked, this,
            [this] { dispatch([this] { m_panel.StartEngine(); }); });
    connect(ui->BtnStop, &QPushButton::clicked, this,
            [this] { dispatch([this] { m_panel.StopEngine(true); }); });
    connect(ui->BtnExit, &QPushButton::clicked, this, &TFrmMain::RequestExit);
    connect(ui->CheckBox1, &QCheckBox::toggled, &m_panel, &TMainPanel::SetStallCheckOn);
    connect(&m_panel, &TMainPanel::changed, this, &TFrmMain::render);

    QAction* open = m_trayMenu->addAction(QStringLiteral("打开"), this, &TFrmMain::ShowFromTray);
    QFont bold = open->font();
    bold.setBold(true);
    open->setFont(bold);
    m_trayMenu->addSeparator();
    m_trayMenu->addAction(QStringLiteral("关于"), this, [this] { dispatch([this] { showAbout(); }); });
    m_trayMenu->addSeparator();
    m_trayMenu->addAction(QStringLiteral("退出"), this, &TFrmMain::RequestExit);
    m_tray.setContextMenu(m_trayMenu);
    m_tray.setIcon(PanelIcon());
    m_tray.setToolTip(PanelTitle());
    connect(&m_tray, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::DoubleClick || reason == QSystemTrayIcon::Trigger)
            ShowFromTray();
    });
    connect(&m_tray, &QSystemTrayIcon::messageClicked, this, &TFrmMain::ShowFromTray);

    m_trayAvailable = [] { return QSystemTrayIcon::isSystemTrayAvailable(); };
    // Before the tray takes the icon (XEmbed), the icon is a window of its own in the screen's corner; a
    // tray over D-Bus has no geometry to tell and places the balloon itself.
    m_iconPlaced = [this] {
        const QRect at = m_tray.geometry();
        return !at.isValid() || at.topLeft() != QPoint(0, 0);
    };
    m_trayWatch.setInterval(1000);
    connect(&m_trayWatch, &QTimer::timeout, this, &TFrmMain::CheckTray);
    m_balloonWait.setInterval(100);
    connect(&m_balloonWait, &QTimer::timeout, this, &TFrmMain::showBalloonWhenPlaced);
    m_engineWatch.setInterval(5000);
    connect(&m_engineWatch, &QTimer::timeout, this, &TFrmMain::WatchEngine);
    connect(&m_panel, &TMainPanel::restartBegun, this,
            [this] { notify(m_watch.StallRestarted(QDateTime::currentDateTimeUtc())); });
    render();
}

void TFrmMain::WatchEngine()
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const QList<TEngineWatch::Notice> notices =
        m_watch.Observe(m_panel.Engine().Status(), TEngineStateFile(m_settings.AppPath).Read(), now);
    m_tray.setIcon(TrayIcon(m_watch.State()));
    m_tray.setProperty("iconKey", TrayIconKey(m_watch.State()));
    m_tray.setToolTip(m_watch.ToolTip(PanelTitle()));
    for (const TEngineWatch::Notice& n : notices)
        notify(n);
}

void TFrmMain::notify(const std::optional<TEngineWatch::Notice>& notice)
{
    if (!notice)
        return;
    m_tray.showMessage(PanelTitle(), notice->text, QSystemTrayIcon::Warning, 10000);
    emit notified(notice->text);
}

TFrmMain::~TFrmMain() = default;

void TFrmMain::SetTrayProbes(std::function<bool()> available, std::function<bool()> iconPlaced)
{
    m_trayAvailable = std::move(available);
    m_iconPlaced = std::move(iconPlaced);
}

void TFrmMain::StartUp()
{
    m_inTray = m_trayAvailable();
    // Without a tray, closing minimises the window: the window manager is told that it may.
    if (!m_inTray)
        setWindowFlag(Qt::WindowMinimizeButtonHint);
    // Shown also without a tray: a tray that appears later takes the icon.
    m_tray.show();
    showBalloon();
    m_trayWatch.start();
    WatchEngine();
    m_engineWatch.start();
    m_panel.RefreshState();
    m_panel.SetStallCheckOn(ui->CheckBox1->isChecked());
    try {
        CreateShortcut(QCoreApplication::applicationFilePath(), {}, PanelTitle(), true);
    } catch (const std::exception&) {
        // A desktop without a writable desktop or autostart folder still runs the panel.
    }
    // Without a tray on the desktop the window is the only way in.
    if (!m_inTray)
        ShowFromTray();
}

void TFrmMain::showBalloon()
{
    if (!m_inTray || !m_tray.isVisible())
        return;
    m_balloonPolls = 0;
    m_balloonWait.start();
    showBalloonWhenPlaced();
}

void TFrmMain::showBalloonWhenPlaced()
{
    if (!m_inTray) {
        m_balloonWait.stop();
        return;
    }
    if (!m_iconPlaced()) {
        // A tray that was still starting may have missed the icon's request: it is asked again.
        if (++m_balloonPolls % 20 == 0) {
            m_tray.hide();
            m_tray.show();
        }
        return;
    }
    m_balloonWait.stop();
    m_tray.showMessage(PanelTitle(), QStringLiteral("正在运行..."), QSystemTrayIcon::Information, 2000);
}

void TFrmMain::CheckTray()
{
    const bool available = m_trayAvailable();
    if (available == m_inTray)
        return;
    m_inTray = available;
    if (available) {
        // The icon is put to the new tray; a window that was only minimised for want of a tray goes into it.
        m_tray.hide();
        m_tray.show();
        if (isMinimized() || !isVisible()) {
            hide();
            m_panel.WindowHidden();
        }
        showBalloon();
    } else if (!isVisible() || isMinimized()) {
        // The tray went away with the icon: the window is the way in again.
        ShowFromTray();
    }
}

void TFrmMain::ShowFromTray()
{
    if (!m_centred) {
        adjustSize();
        if (const QScreen* screen = this->screen())
            move(screen->availableGeometry().center() - rect().center());
        m_centred = true;
    }
    showNormal();
    raise();
    activateWindow();
    m_panel.WindowShown();
}

void TFrmMain::closeEvent(QCloseEvent* event)
{
    // The window closes to the tray, or without one to the task bar: the program runs on until "退出".
    event->ignore();
    if (m_inTray) {
        hide();
        showBalloon();
    } else {
        showMinimized();
    }
    m_panel.WindowHidden();
}

void TFrmMain::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() != QEvent::WindowStateChange || !isVisible())
        return;
    // Restored from the task bar: the status tick resumes as it does when shown from the tray.
    const auto* change = static_cast<QWindowStateChangeEvent*>(event);
    if (change->oldState().testFlag(Qt::WindowMinimized) && !isMinimized())
        m_panel.WindowShown();
}

void TFrmMain::RequestExit()
{
    if (m_panel.PrepareExit()) {
        emit exitRequested();
        return;
    }
    // A restart under way is completed out of sight; the program ends once the engine was started.
    hide();
    m_tray.hide();
    m_trayWatch.stop();
    m_engineWatch.stop();
    connect(&m_panel, &TMainPanel::readyToExit, this, &TFrmMain::exitRequested, Qt::UniqueConnection);
}

void TFrmMain::render()
{
    const TMainPanel::TView& view = m_panel.View();
    SetLiveText(ui->Label1, view.statusLine);
    SetLiveText(ui->LabelLease, view.leaseLine);
    SetLiveText(ui->Label2, view.transport);
    for (QPushButton* button : {ui->BtnUnReg, ui->BtnCharge, ui->BtnTest, ui->BtnTestMMS, ui->BtnInfo,
                                ui->BtnPass, ui->BtnSendQuery, ui->BtnSendQueryMMS})
        button->setEnabled(view.accountActions);
    ui->BtnStart->setEnabled(view.startEnabled);
    ui->BtnStop->setEnabled(view.stopEnabled);
    if (ui->Memo1->toPlainText() != view.logText) {
        ui->Memo1->setPlainText(view.logText);
        // The caret at the end keeps the newest lines in view.
        QTextCursor cursor = ui->Memo1->textCursor();
        cursor.movePosition(QTextCursor::End);
        ui->Memo1->setTextCursor(cursor);
        ui->Memo1->ensureCursorVisible();
    }
}

void TFrmMain::dispatch(const std::function<void()>& action)
{
    RunAction(action);
}

namespace {

// The desktop's launcher (xdg-open and its kin): false when none can be started.
bool launchOnDesktop(const QString& path)
{
    return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

} // namespace

void TFrmMain::openLogFolder()
{
    const QString folder = m_panel.LogFolder();
    if (QFileInfo(folder).isDir()) // otherwise "没有日志" was said
        m_panel.OpenOnDesktop(folder, launchOnDesktop);
}

void TFrmMain::openHelp()
{
    m_panel.OpenOnDesktop(m_panel.HelpDocument(), launchOnDesktop);
}

void TFrmMain::showAbout()
{
    TFrmAbout dialog(m_settings.AppPath, this);
    dialog.exec();
}

void TFrmMain::openSettings()
{
    TFrmSetting dialog(m_settings, DM, m_givenPrompt, this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    if (DM)
        DM->InitServer();
    m_panel.RefreshState();
}

TAccountOperations TFrmMain::accountOperations()
{
    if (!DM)
        ShowInfo(m_prompt, QStringLiteral("此功能尚未提供"), true);
    return TAccountOperations(m_settings, *DM, m_prompt);
}

void TFrmMain::openRegistration()
{
    TAccountOperations operations = accountOperations();
    {
        TFrmAccReg dialog(operations, this);
        dialog.exec();
    }
    m_panel.RefreshState();
}

void TFrmMain::unregister()
{
    TAccountOperations operations = accountOperations();
    if (!operations.Unregister())
        return;
    m_panel.RefreshState();
    m_panel.StopEngine(false);
    ShowInfo(m_prompt, QStringLiteral("注销成功"));
}

void TFrmMain::openChargeUp()
{
    TAccountOperations operations = accountOperations();
    TFrmAccCharge dialog(operations, this);
    dialog.exec();
}

void TFrmMain::openPasswordChange()
{
    TAccountOperations operations = accountOperations();
    TFrmChgPass dialog(operations, this);
    dialog.exec();
}

void TFrmMain::showAccountInfo()
{
    const QString text = accountOperations().AccountInfo();
    if (!text.isEmpty())
        ShowInfo(m_prompt, text);
}

void TFrmMain::openTestSms()
{
    if (!DM)
        ShowInfo(m_prompt, QStringLiteral("此功能尚未提供"), true);
    TTestSender sender(m_settings, *DM, m_prompt);
    TFrmTest dialog(sender, this);
    dialog.exec();
}

void TFrmMain::openTestMms()
{
    if (!DM)
        ShowInfo(m_prompt, QStringLiteral("此功能尚未提供"), true);
    TTestSender sender(m_settings, *DM, m_prompt);
    TFrmTestMMS dialog(sender, m_settings.AppPath, m_prompt, this);
    dialog.exec();
}

void TFrmMain::openSmsRecords()
{
    TFrmSendQuery dialog(m_settings, TMessageKind::Sms, m_givenPrompt, this);
    dialog.exec();
}

void TFrmMain::openMmsRecords()
{
    TFrmSendQuery dialog(m_settings, TMessageKind::Mms, m_givenPrompt, this);
    dialog.exec();
}
