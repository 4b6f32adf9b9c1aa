// The main window on the offscreen platform: what it shows of the panel's state, its captions and
// accessible names, keyboard reach, closing to the tray, the tray menu, and one panel per session.
#include "TFrmMain.h"

#include "ui_TFrmAbout.h"
#include "ui_TFrmMain.h"
#include "ui_TFrmSendQuery.h"
#include "ui_TFrmSetting.h"

#include "ModalStep.h"
#include "PanelFixture.h"
#include "PanelInstance.h"
#include "PanelLook.h"
#include "PanelStart.h"
#include "TFrmAbout.h"
#include "TFrmSendQuery.h"
#include "TFrmSetting.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFontInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <csignal>

namespace {

using TFrmMainTest = PanelTest;

// The widget the Tab key moves to from `widget`.
QWidget* nextTabStop(QWidget* widget)
{
    QWidget* next = widget->nextInFocusChain();
    while (next != widget && !(next->focusPolicy() & Qt::TabFocus))
        next = next->nextInFocusChain();
    return next;
}

TEST_F(TFrmMainTest, ShowsThePanelState)
{
    struct Case
    {
        const char* name;
        bool account;
        bool running;
        const char* statusStart;
        bool accountButtons;
        bool start;
        bool stop;
    };
    const Case cases[] = {
        {"no account", false, false, "请先注册...", false, false, false},
        {"service not installed", true, false, "服务状态:获取错误.", true, true, false},
        {"engine running", true, true, "服务状态:运行中.", true, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TGlobal& settings = configure(c.account);
        if (c.running) {
            createStore();
            placeEngine();
            installService();
            startService();
        }
        TFrmMain window(settings, &prompt);
        window.Panel().RefreshState();
        Ui::TFrmMain& ui = window.Controls();
        EXPECT_EQ(ui.Label1->text(), QString::fromUtf8(c.statusStart));
        EXPECT_EQ(ui.Label2->text(), QStringLiteral("[webservice]"));
        for (QPushButton* button : {ui.BtnUnReg, ui.BtnCharge, ui.BtnTest, ui.BtnTestMMS, ui.BtnInfo,
                                    ui.BtnPass, ui.BtnSendQuery, ui.BtnSendQueryMMS})
            EXPECT_EQ(button->isEnabled(), c.accountButtons) << button->objectName().toStdString();
        for (QPushButton* button : {ui.BtnSetting, ui.BtnReg, ui.BtnLog, ui.Btnhelp, ui.BtnAbout, ui.BtnExit})
            EXPECT_TRUE(button->isEnabled()) << button->objectName().toStdString();
        EXPECT_EQ(ui.BtnStart->isEnabled(), c.start);
        EXPECT_EQ(ui.BtnStop->isEnabled(), c.stop);
        if (c.running) {
            // The log view shows the engine's lines with the caret at the end.
            EXPECT_TRUE(Eventually([&] {
                window.Panel().StatusTick();
                return ui.Memo1->toPlainText().contains(QStringLiteral("服务启动..."));
            }));
            EXPECT_TRUE(ui.Memo1->textCursor().atEnd());
            EXPECT_TRUE(ui.Memo1->isReadOnly());
        }
    }
}

TEST_F(TFrmMainTest, ControlsHaveCaptionsNamesAndATabOrderByLayout)
{
    TGlobal& settings = configure();
    TFrmMain window(settings, &prompt);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    Ui::TFrmMain& ui = window.Controls();
    // Rows of the window, left to right.
    const QList<QPair<QWidget*, const char*>> layout{
        {ui.BtnSetting, "设置参数"},
        {ui.BtnReg, "账号注册"},
        {ui.BtnPass, "更改密码"},
        {ui.BtnUnReg, "账号注销"},
        {ui.BtnCharge, "充值"},
        {ui.BtnInfo, "账号信息"},
        {ui.BtnTest, "短信测试"},
        {ui.BtnTestMMS, "彩信测试"},
        {ui.BtnSendQuery, "短信记录"},
        {ui.BtnSendQueryMMS, "彩信记录"},
        {ui.BtnLog, "打开日志"},
        {ui.Btnhelp, "使用说明"},
        {ui.BtnStart, "启动服务"},
        {ui.BtnStop, "停止服务"},
        {ui.CheckBox1, "启动5分钟检查"},
        {ui.BtnAbout, "关于"},
        {ui.BtnExit, "退出"},
        {ui.Memo1, "日志"},
    };
    for (int i = 0; i < layout.size(); ++i) {
        QWidget* widget = layout[i].first;
        const QString caption = QString::fromUtf8(layout[i].second);
        SCOPED_TRACE(widget->objectName().toStdString());
        EXPECT_EQ(widget->accessibleName(), caption);
        if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
            EXPECT_EQ(button->text(), caption);
            EXPECT_TRUE(button->focusPolicy() & Qt::TabFocus);
        }
        if (i > 0) {
            QWidget* next = nextTabStop(layout[i - 1].first);
            EXPECT_EQ(next, widget) << layout[i - 1].first->objectName().toStdString() << " is followed by "
                                    << next->objectName().toStdString();
        }
    }
    EXPECT_EQ(window.windowTitle(), QStringLiteral("zuzuv3.5"));
    EXPECT_TRUE(ui.CheckBox1->isChecked());
    // A button's action from the keyboard: focus and the space bar.
    QDir(appPath() + QStringLiteral("Log")).removeRecursively();
    ui.BtnLog->setFocus();
    QTest::keyClick(ui.BtnLog, Qt::Key_Space);
    EXPECT_EQ(prompt.infos, QStringList{QStringLiteral("没有日志")});
}

// What assistive technology meets in the main window, the settings dialog and the record browser: the
// labels whose text changes are read by that text, the database type's edit field has a name, and Tab
// into the transport group lands on the selected button.
TEST_F(TFrmMainTest, AssistiveTechnologyReadsTheLiveTexts)
{
    TGlobal& settings = configure();
    createStore();
    settings.method = QStringLiteral("socket");
    TFrmMain window(settings, &prompt);
    window.Panel().RefreshState();
    TFrmSetting dialog(settings, nullptr, &prompt);
    TFrmSendQuery browser(settings, TMessageKind::Sms, &prompt);
    Ui::TFrmMain& ui = window.Controls();
    Ui::TFrmSetting& settingsForm = dialog.Controls();
    struct Case
    {
        const char* name;
        QWidget* widget;
        QString reads;
    };
    const Case cases[] = {
        {"status line", ui.Label1, QStringLiteral("服务状态:获取错误.")},
        {"transport", ui.Label2, QStringLiteral("[socket]")},
        {"lease", ui.LabelLease, QStringLiteral("引擎租约:无")},
        {"browser's count", browser.Controls().Footer, QStringLiteral("Count:0")},
        {"database type's edit field", settingsForm.ComboBox1->lineEdit(), QStringLiteral("数据库类型")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.widget->accessibleName(), c.reads);
    }
    // The name follows the text as it changes.
    window.Panel().StatusTick();
    EXPECT_EQ(ui.Label1->accessibleName(), QStringLiteral("服务状态:获取错误.."));
    EXPECT_EQ(ui.Label1->accessibleDescription(), QStringLiteral("状态"));

    dialog.show();
    ASSERT_TRUE(settingsForm.RR1->isChecked());
    EXPECT_EQ(nextTabStop(settingsForm.BtnCreateTable3), settingsForm.RR1);
    EXPECT_EQ(nextTabStop(settingsForm.RR1), settingsForm.EURL0);
    settingsForm.RR2->click();
    EXPECT_EQ(nextTabStop(settingsForm.BtnCreateTable3), settingsForm.RR2);
}

TEST_F(TFrmMainTest, StatusLinesUseAKaiFace)
{
    TGlobal& settings = configure();
    TFrmMain window(settings, &prompt);
    for (QLabel* label : {window.Controls().Label1, window.Controls().Label2}) {
        const QFontInfo info(label->font());
        EXPECT_EQ(info.pixelSize(), 15);
        EXPECT_TRUE(info.bold());
        // The Kai typeface comes with the project's packages.
        EXPECT_TRUE(info.family().contains(QStringLiteral("Kai"), Qt::CaseInsensitive) ||
                    info.family().contains(QStringLiteral("楷")))
            << info.family().toStdString();
    }
}

TEST_F(TFrmMainTest, ClosingHidesToTheTrayAndStopsTheTick)
{
    TGlobal& settings = configure();
    TFrmMain window(settings, &prompt);
    // A desktop with a tray that holds the icon (the offscreen platform has none).
    window.SetTrayProbes([] { return true; }, [] { return true; });
    window.StartUp();
    EXPECT_FALSE(window.isVisible());
    window.ShowFromTray();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_TRUE(window.Panel().StatusTimerActive());
    EXPECT_TRUE(window.Panel().StallCheckOn());
    QSignalSpy exit(&window, &TFrmMain::exitRequested);

    EXPECT_TRUE(window.close() == false || !window.isVisible());
    EXPECT_FALSE(window.isVisible());
    EXPECT_FALSE(window.Panel().StatusTimerActive());
    // The stall check goes on while the window is hidden.
    EXPECT_TRUE(window.Panel().StallCheckOn());
    EXPECT_EQ(exit.count(), 0);

    window.ShowFromTray();
    EXPECT_TRUE(window.isVisible());
    EXPECT_TRUE(window.Panel().StatusTimerActive());

    window.Controls().CheckBox1->setChecked(false);
    EXPECT_FALSE(window.Panel().StallCheckOn());
    window.Controls().BtnExit->click();
    EXPECT_EQ(exit.count(), 1);
}

// A desktop without a tray, where a tray comes and goes: the window is always within reach, and the start
// balloon waits until the icon sits in the tray.
TEST_F(TFrmMainTest, WithoutATrayTheWindowStaysWithinReach)
{
    TGlobal& settings = configure();
    TFrmMain window(settings, &prompt);
    bool tray = false;
    bool placed = false;
    window.SetTrayProbes([&] { return tray; }, [&] { return placed; });
    QSignalSpy exit(&window, &TFrmMain::exitRequested);
    window.StartUp();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_FALSE(window.InTray());
    EXPECT_TRUE(window.Panel().StatusTimerActive());

    // Closing minimises: the window stays on the task bar, the program runs on.
    window.close();
    EXPECT_TRUE(window.isVisible());
    EXPECT_TRUE(window.isMinimized());
    EXPECT_FALSE(window.Panel().StatusTimerActive());
    EXPECT_EQ(exit.count(), 0);
    window.showNormal();
    EXPECT_TRUE(window.Panel().StatusTimerActive());
    window.close();

    // A tray appears: the minimised window goes into it; the balloon waits for the icon to be placed.
    tray = true;
    window.CheckTray();
    EXPECT_TRUE(window.InTray());
    EXPECT_FALSE(window.isVisible());
    EXPECT_TRUE(window.BalloonPending());
    placed = true;
    EXPECT_TRUE(Eventually([&] { return !window.BalloonPending(); }));

    // From now on closing hides to the tray.
    window.ShowFromTray();
    window.close();
    EXPECT_FALSE(window.isVisible());

    // The tray goes away with the icon: the window comes back.
    tray = false;
    window.CheckTray();
    EXPECT_TRUE(window.isVisible());
    EXPECT_FALSE(window.isMinimized());
    EXPECT_EQ(exit.count(), 0);
}

TEST_F(TFrmMainTest, TrayMenuAndShortcuts)
{
    TGlobal& settings = configure();
    TFrmMain window(settings, &prompt);
    window.StartUp();
    QStringList texts;
    for (const QAction* action : window.TrayMenu().actions())
        texts.append(action->isSeparator() ? QStringLiteral("-") : action->text());
    EXPECT_EQ(texts, (QStringList{QStringLiteral("打开"), QStringLiteral("-"), QStringLiteral("关于"),
                                  QStringLiteral("-"), QStringLiteral("退出")}));
    EXPECT_TRUE(window.TrayMenu().actions().first()->font().bold());
    // The hint says the engine's state (here its service is not installed).
    EXPECT_EQ(window.Tray().toolTip(), QStringLiteral("zuzuv3.5: 获取错误"));

    window.TrayMenu().actions().first()->trigger();
    EXPECT_TRUE(window.isVisible());

    // The start wrote the shortcuts on the desktop and in the autostart folder.
    const QString home = appPath() + QStringLiteral("home/");
    EXPECT_TRUE(QFile::exists(home + QStringLiteral("Desktop/zuzuv3.5.desktop")));
    EXPECT_TRUE(QFile::exists(home + QStringLiteral(".config/autostart/zuzuv3.5.desktop")));
}

TEST_F(TFrmMainTest, ExitFromTheTrayMenuEndsTheMessageLoop)
{
    TGlobal& settings = configure();
    for (const bool shown : {false, true}) {
        SCOPED_TRACE(shown ? "window shown" : "window in the tray");
        TFrmMain window(settings, &prompt);
        EndPanelOnExit(window);
        window.StartUp();
        if (shown)
            window.ShowFromTray();
        QTimer::singleShot(0, &window, [&] { window.TrayMenu().actions().last()->trigger(); });
        // Guard: an exit that the windows cancelled leaves the loop running.
        QTimer::singleShot(10000, &window, [] { QCoreApplication::exit(1); });
        EXPECT_EQ(QApplication::exec(), 0);
    }
}

TEST_F(TFrmMainTest, AboutBoxFromTheButton)
{
    TGlobal& settings = configure();
    writeFile(QStringLiteral("info.txt"), "one\r\ntwo\r\nthree\r\n");
    TFrmMain window(settings, &prompt);
    bool shown = false;
    OnModal<TFrmAbout>([&](TFrmAbout& about) {
        shown = true;
        EXPECT_EQ(about.windowTitle(), QStringLiteral("关于"));
        EXPECT_EQ(about.Controls().Label1->text(), QStringLiteral("zuzuv3.5"));
        EXPECT_EQ(QFontInfo(about.Controls().Label1->font()).pixelSize(), 29);
        const QStringList lines = about.Controls().Memo1->toPlainText().split(QLatin1Char('\n'));
        ASSERT_EQ(lines.size(), 8);
        EXPECT_EQ(lines[0], QStringLiteral("版本号") + PanelVersionText());
        EXPECT_EQ(PanelVersionText().split(QLatin1Char('.')).size(), 4);
        EXPECT_EQ(lines[7], QStringLiteral("three"));
        EXPECT_TRUE(about.Controls().Memo1->isReadOnly());
        about.reject();
    });
    window.Controls().BtnAbout->click();
    EXPECT_TRUE(shown);
}

TEST_F(TFrmMainTest, LogButtonWithoutALogFolder)
{
    TGlobal& settings = configure();
    QDir(appPath() + QStringLiteral("Log")).removeRecursively();
    TFrmMain window(settings, &prompt);
    window.Controls().BtnLog->click();
    EXPECT_EQ(prompt.infos, QStringList{QStringLiteral("没有日志")});
}

TEST_F(TFrmMainTest, TheGuideOnADesktopWithoutALauncherIsTold)
{
    TGlobal& settings = configure();
    writeFile(QStringLiteral("使用说明.html"), "<html></html>");
    // No xdg-open, nor any of its kin, to be found.
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", QFile::encodeName(appPath() + QStringLiteral("no-launcher")));
    TFrmMain window(settings, &prompt);
    window.Controls().Btnhelp->click();
    qputenv("PATH", path);
    EXPECT_EQ(prompt.infos,
              QStringList{QStringLiteral("无法打开:") + appPath() + QStringLiteral("使用说明.html")});
}

// Qt's own texts speak the panel's language: the standard buttons of its message boxes.
TEST_F(TFrmMainTest, StandardButtonsSpeakChinese)
{
    ASSERT_TRUE(LoadQtTranslations()) << "Qt's Chinese translation (qt6-translations-l10n) is not installed";
    QMessageBox box(QMessageBox::Question, QStringLiteral("信息"), QStringLiteral("是否继续?"),
                    QMessageBox::Ok | QMessageBox::Cancel);
    EXPECT_EQ(box.button(QMessageBox::Ok)->text(), QStringLiteral("确定"));
    EXPECT_EQ(box.button(QMessageBox::Cancel)->text(), QStringLiteral("取消"));
}

TEST_F(TFrmMainTest, OnePanelPerSession)
{
    configure();
    // A real tray program holds the session's lock.
    QProcess panel;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    panel.setProcessEnvironment(env);
    panel.start(QStringLiteral(ZUVO_PANEL_EXE), {});
    ASSERT_TRUE(panel.waitForStarted());
    std::unique_ptr<TSingleInstanceLock> second;
    ASSERT_TRUE(Eventually([&] {
        prompt.infos.clear();
        second = ClaimPanelInstance(prompt);
        if (second) {
            second.reset(); // the program has not taken it yet
            return false;
        }
        return true;
    }));
    EXPECT_EQ(prompt.infos, QStringList{QStringLiteral("程序已在运行")});
    EXPECT_EQ(panel.state(), QProcess::Running);

    // Once that program ends, the next one runs.
    ::kill(static_cast<pid_t>(panel.processId()), SIGTERM);
    ASSERT_TRUE(panel.waitForFinished(10000));
    prompt.infos.clear();
    EXPECT_NE(ClaimPanelInstance(prompt), nullptr);
    EXPECT_TRUE(prompt.infos.isEmpty());
}

// The second copy on a real X screen (Xvfb): its message box "信息" is answered with the keyboard, then
// it ends; the first copy runs on.
TEST_F(TFrmMainTest, SecondCopyShowsTheMessageAndEnds)
{
    configure();
    QProcess xvfb;
    xvfb.start(QStringLiteral("Xvfb"),
               {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                QStringLiteral("0"), QStringLiteral("1024x768x24"), QStringLiteral("-nolisten"),
                QStringLiteral("tcp")});
    ASSERT_TRUE(xvfb.waitForStarted()) << "Xvfb is one of the project's packages";
    ASSERT_TRUE(Eventually([&] { return xvfb.canReadLine(); }, 30000));
    const QString display = QLatin1Char(':') + QString::fromLatin1(xvfb.readLine()).trimmed();

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("DISPLAY"), display);
    const auto start = [&](QProcess& process) {
        process.setProcessEnvironment(env);
        process.start(QStringLiteral(ZUVO_PANEL_EXE), {});
        return process.waitForStarted();
    };
    const auto xdotool = [&](const QStringList& arguments) {
        QProcess tool;
        tool.setProcessEnvironment(env);
        tool.start(QStringLiteral("xdotool"), arguments);
        tool.waitForFinished(15000);
        return QString::fromUtf8(tool.readAllStandardOutput()).trimmed();
    };
    // The screen takes connections before the first copy starts.
    ASSERT_TRUE(Eventually([&] { return !xdotool({QStringLiteral("getdisplaygeometry")}).isEmpty(); }));
    QProcess first;
    QProcess second;
    ASSERT_TRUE(start(first));
    // The first copy is up once its window shows (no tray on this screen).
    ASSERT_TRUE(Eventually([&] {
        return !xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--pid"),
                         QString::number(first.processId()), QStringLiteral("--name"),
                         QStringLiteral("zuzuv3.5")})
                    .isEmpty();
    }));
    ASSERT_TRUE(start(second));
    QString box;
    ASSERT_TRUE(Eventually([&] {
        box = xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--pid"),
                       QString::number(second.processId()), QStringLiteral("--name"),
                       QStringLiteral("^信息$")});
        return !box.isEmpty();
    })) << "the second copy shows no message";
    // The keyboard goes to the box itself: without a window manager the focus would follow the pointer.
    const QString boxId = box.section(QLatin1Char('\n'), 0, 0);
    xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), boxId});
    xdotool({QStringLiteral("key"), QStringLiteral("--window"), boxId, QStringLiteral("Return")});
    EXPECT_TRUE(second.waitForFinished(15000));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0) << second.readAllStandardError().constData();
    EXPECT_EQ(first.state(), QProcess::Running) << first.readAllStandardError().constData();

    for (QProcess* process : {&second, &first, &xvfb}) {
        if (process->state() != QProcess::NotRunning) {
            ::kill(static_cast<pid_t>(process->processId()), SIGTERM);
            process->waitForFinished(10000);
        }
    }
}

} // namespace
