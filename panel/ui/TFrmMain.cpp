#include "TFrmMain.h"

#include "ui_TFrmMain.h"

#include "DesktopHelpers.h"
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

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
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
    connect(ui->BtnExit, &QPushButton::clicked, this, &TFrmMain::exitRequested);
    connect(ui->CheckBox1, &QCheckBox::toggled, &m_panel, &TMainPanel::SetStallCheckOn);
    connect(&m_panel, &TMainPanel::changed, this, &TFrmMain::render);

    QAction* open = m_trayMenu->addAction(QStringLiteral("打开"), this, &TFrmMain::ShowFromTray);
    QFont bold = open->font();
    bold.setBold(true);
    open->setFont(bold);
    m_trayMenu->addSeparator();
    m_trayMenu->addAction(QStringLiteral("关于"), this, [this] { dispatch([this] { showAbout(); }); });
    m_trayMenu->addSeparator();
    m_trayMenu->addAction(QStringLiteral("退出"), this, &TFrmMain::exitRequested);
    m_tray.setContextMenu(m_trayMenu);
    m_tray.setIcon(PanelIcon());
    m_tray.setToolTip(PanelTitle());
    connect(&m_tray, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::DoubleClick || reason == QSystemTrayIcon::Trigger)
            ShowFromTray();
    });
    connect(&m_tray, &QSystemTrayIcon::messageClicked, this, &TFrmMain::ShowFromTray);
    render();
}

TFrmMain::~TFrmMain() = default;

void TFrmMain::StartUp()
{
    m_tray.show();
    showBalloon();
    m_panel.RefreshState();
    m_panel.SetStallCheckOn(ui->CheckBox1->isChecked());
    try {
        CreateShortcut(QCoreApplication::applicationFilePath(), {}, PanelTitle(), true);
    } catch (const std::exception&) {
        // A desktop without a writable desktop or autostart folder still runs the panel.
    }
}

void TFrmMain::showBalloon()
{
    if (m_tray.isVisible())
        m_tray.showMessage(PanelTitle(), QStringLiteral("正在运行..."), QSystemTrayIcon::Information, 2000);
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
    // The window closes to the tray: the program runs on until "退出".
    event->ignore();
    hide();
    showBalloon();
    m_panel.WindowHidden();
}

void TFrmMain::render()
{
    const TMainPanel::TView& view = m_panel.View();
    ui->Label1->setText(view.statusLine);
    ui->Label2->setText(view.transport);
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

void TFrmMain::openLogFolder()
{
    const QString folder = m_panel.LogFolder();
    QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
}

void TFrmMain::openHelp()
{
    QDesktopServices::openUrl(QUrl::fromLocalFile(m_panel.HelpDocument()));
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
