// The account dialogs from the main window's buttons on the offscreen platform, against the sandbox
// gateway as a real process (web service transport; the operations' transports are tested without
// widgets).
#include "TFrmAccCharge.h"
#include "TFrmAccReg.h"
#include "TFrmChgPass.h"
#include "TFrmMain.h"
#include "TFrmTest.h"
#include "ui_TFrmAccCharge.h"
#include "ui_TFrmAccReg.h"
#include "ui_TFrmChgPass.h"
#include "ui_TFrmMain.h"
#include "ui_TFrmTest.h"
#include "ui_TFrmTestMMS.h"

#include "ModalStep.h"
#include "PanelFixture.h"
#include "SandboxProcess.h"
#include "TDM.h"

#include <QApplication>
#include <QDateEdit>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTimeEdit>
#include <QTimer>

#include <memory>

namespace {

// Each test gets its own sandbox gateway process and a settings file whose URL0 is that sandbox's
// service description. It also gets a TDM and a main window built from those settings, with state
// refreshed before the test runs.
class TFrmAccountTest : public PanelTest
{
protected:
    // The sandbox is created first because its description is written into the settings file that
    // loadGlobal then reads.
    void SetUp() override
    {
        PanelTest::SetUp();
        sandbox = std::make_unique<TSandboxProcess>();
        writeSettings({QStringLiteral("[Setting]"), QStringLiteral("method=webservice"),
                       QStringLiteral("URL0=") + sandbox->zuvoWSDescription(),
                       QStringLiteral("ConnStr=Provider=SQLite;Data Source=store.db")});
        TGlobal& settings = loadGlobal(TGlobal::Role::Panel);
        dm = std::make_unique<TDM>(settings);
        window = std::make_unique<TFrmMain>(settings, &prompt);
        window->Panel().RefreshState();
    }
    // Releases the window, the data module and the sandbox in the reverse order of their creation,
    // before the base fixture's teardown.
    void TearDown() override
    {
        window.reset();
        dm.reset();
        sandbox.reset();
        PanelTest::TearDown();
    }
    Ui::TFrmMain& ui() { return window->Controls(); }

    std::unique_ptr<TSandboxProcess> sandbox;
    std::unique_ptr<TDM> dm;
    std::unique_ptr<TFrmMain> window;
};

// Before registration the info button is disabled. The dialog handler below is registered before
// the button click that opens the dialog.
TEST_F(TFrmAccountTest, RegisterThenUseAndUnregisterTheAccount)
{
    EXPECT_FALSE(ui().BtnInfo->isEnabled());
    OnModal<TFrmAccReg>([&](TFrmAccReg& dialog) {
        Ui::TFrmAccReg& form = dialog.Controls();
        EXPECT_EQ(dialog.windowTitle(), QStringLiteral("账户注册"));
        EXPECT_EQ(form.EPwd->echoMode(), QLineEdit::Password);
        EXPECT_TRUE(form.ECorpID->text().isEmpty());
        // The CorpID has surrounding spaces and the phone number has ten digits. The first click
        // is refused with the phone message, keeps the dialog open and has already trimmed the
        // CorpID field. The second click, with eleven digits, registers.
        form.ECorpID->setText(QStringLiteral(" corp55 "));
        form.EPwd->setText(QStringLiteral("pw55"));
        form.Edit1->setText(QStringLiteral("甲公司"));
        form.Edit2->setText(QStringLiteral("张三"));
        form.Edit4->setText(QStringLiteral("1380000000"));
        form.Memo1->setPlainText(QStringLiteral("备注一行"));
        form.Button1->click();
        EXPECT_EQ(prompt.infos, QStringList{QStringLiteral("请输入正确手机号码")});
        EXPECT_TRUE(dialog.isVisible());
        EXPECT_EQ(form.ECorpID->text(), QStringLiteral("corp55"));
        form.Edit4->setText(QStringLiteral("13800000000"));
        form.Button1->click();
    });
    ui().BtnReg->click();
    // A successful registration refreshes the window, which enables the info button. The memo text
    // reaches the sandbox's account record.
    EXPECT_EQ(prompt.infos.last(), QStringLiteral("恭喜您注册成功"));
    EXPECT_TRUE(ui().BtnInfo->isEnabled()); // refreshed
    EXPECT_EQ(sandbox->account(QStringLiteral("corp55")).value(QStringLiteral("memo")).toString(),
              QStringLiteral("备注一行"));

    // The registration dialog of an existing account shows it (web service: the two account fields).
    OnModal<TFrmAccReg>([&](TFrmAccReg& dialog) {
        // Reopened with an account, the dialog fills only CorpID and password; the company field
        // stays empty. Button2 leaves the dialog.
        Ui::TFrmAccReg& form = dialog.Controls();
        EXPECT_EQ(form.ECorpID->text(), QStringLiteral("corp55"));
        EXPECT_EQ(form.EPwd->text(), QStringLiteral("pw55"));
        EXPECT_TRUE(form.Edit1->text().isEmpty());
        form.Button2->click();
    });
    ui().BtnReg->click();

    prompt.infos.clear();
    ui().BtnInfo->click();
    // The info message lists both remaining counts, each line ending in CRLF. A new account has
    // zero of each.
    EXPECT_EQ(prompt.infos, QStringList{QStringLiteral("短信剩余条数:0\r\n彩信剩余条数:0\r\n")});

    // Two cards in one opening of the top-up dialog.
    sandbox->addCard(QStringLiteral("S-1"), QStringLiteral("c1"), 0, 30);
    sandbox->addCard(QStringLiteral("M-1"), QStringLiteral("c2"), 1, 4);
    prompt.infos.clear();
    OnModal<TFrmAccCharge>([&](TFrmAccCharge& dialog) {
        Ui::TFrmAccCharge& form = dialog.Controls();
        // The first radio button is selected on opening. Switching to the second radio button
        // between charges shows that both cards go through one opening, with the dialog still
        // visible afterwards.
        EXPECT_TRUE(form.RadioButton1->isChecked());
        EXPECT_EQ(form.Edit2->echoMode(), QLineEdit::Password);
        form.Edit1->setText(QStringLiteral("S-1"));
        form.Edit2->setText(QStringLiteral("c1"));
        form.Button1->click();
        form.RadioButton2->setChecked(true);
        form.Edit1->setText(QStringLiteral("M-1"));
        form.Edit2->setText(QStringLiteral("c2"));
        form.Button1->click();
        EXPECT_TRUE(dialog.isVisible());
        form.Button2->click();
    });
    ui().BtnCharge->click();
    EXPECT_EQ(prompt.infos, (QStringList{QStringLiteral("30"), QStringLiteral("OK:4")}));

    prompt.infos.clear();
    // A new password that does not match its repetition is refused and the dialog stays open. The
    // matching pair succeeds and updates CorpPWD in the global settings.
    OnModal<TFrmChgPass>([&](TFrmChgPass& dialog) {
        Ui::TFrmChgPass& form = dialog.Controls();
        for (QLineEdit* edit : {form.Edit1, form.Edit2, form.Edit3})
            EXPECT_EQ(edit->echoMode(), QLineEdit::Password);
        form.Edit1->setText(QStringLiteral("pw55"));
        form.Edit2->setText(QStringLiteral("new55"));
        form.Edit3->setText(QStringLiteral("new56"));
        form.Button1->click();
        EXPECT_TRUE(dialog.isVisible());
        form.Edit3->setText(QStringLiteral("new55"));
        form.Button1->click();
    });
    ui().BtnPass->click();
    EXPECT_EQ(prompt.infos, (QStringList{QStringLiteral("密码验证错误"), QStringLiteral("修改密码成功")}));
    EXPECT_EQ(Global->CorpPWD, QStringLiteral("new55"));

    prompt.infos.clear();
    // The queued true answers the unregister confirmation. Afterwards the account buttons are
    // disabled again and the status line asks for registration.
    prompt.answers = {true};
    ui().BtnUnReg->click();
    EXPECT_EQ(prompt.questions.last(), QStringLiteral("你确定注销吗"));
    EXPECT_EQ(prompt.infos, QStringList{QStringLiteral("注销成功")});
    EXPECT_FALSE(ui().BtnInfo->isEnabled());
    EXPECT_EQ(ui().Label1->text(), QStringLiteral("请先注册..."));
}

TEST_F(TFrmAccountTest, TestSendDialogs)
{
    // The account exists both in the sandbox and in the local settings. The refresh enables the
    // send buttons.
    sandbox->addAccount(QStringLiteral("corp12"), QStringLiteral("pw12"));
    ASSERT_TRUE(Global->SaveAccount(QStringLiteral("corp12"), QStringLiteral("pw12")));
    window->Panel().RefreshState();
    // A 2500-byte content file; the MMS dialog reports its size as 2K.
    writeFile(QStringLiteral("c.tms"), QByteArray(2500, 'c'));

    OnModal<TFrmTest>([&](TFrmTest& dialog) {
        Ui::TFrmTest& form = dialog.Controls();
        EXPECT_EQ(dialog.windowTitle(), QStringLiteral("短信测试"));
        EXPECT_TRUE(form.RadioButton1->isChecked());
        EXPECT_EQ(form.Date1->date(), QDate::currentDate());
        // The first send is immediate. The second, after the second radio button is chosen, is
        // timed, and its date and time reach the gateway as a fourteen-digit year-to-second
        // string.
        form.Edit1->setText(QStringLiteral(" 13800000001 "));
        form.Memo1->setPlainText(QStringLiteral("第一条"));
        form.Button1->click();
        form.RadioButton2->setChecked(true);
        form.Date1->setDate(QDate(2014, 3, 5));
        form.Time1->setTime(QTime(8, 7, 6));
        form.Button1->click();
        EXPECT_TRUE(dialog.isVisible());
        EXPECT_EQ(form.Edit1->text(), QStringLiteral("13800000001"));
        form.Button2->click();
    });
    ui().BtnTest->click();
    EXPECT_EQ(prompt.infos, (QStringList{QStringLiteral("发送成功"), QStringLiteral("发送成功")}));
    const QJsonArray sent = sandbox->journal(QStringLiteral("corp12"));
    ASSERT_EQ(sent.size(), 2);
    EXPECT_EQ(sent[1][QStringLiteral("sendTime")].toString(), QStringLiteral("20140305080706"));

    prompt.infos.clear();
    QStringList started;
    OnModal<TFrmTestMMS>([&](TFrmTestMMS& dialog) {
        Ui::TFrmTestMMS& form = dialog.Controls();
        EXPECT_EQ(form.LINFO->text(), QStringLiteral("内容长度"));
        // Tool launches are recorded as program and comma-joined arguments instead of being run.
        dialog.SetToolStarter([&](const TFrmTestMMS::TToolStart& start) {
            started << start.program + QLatin1Char('|') + start.arguments.join(QLatin1Char(','));
        });
        // Clicked before any file is chosen, this button reports the missing file and starts no
        // tool.
        form.Button6->click(); // no file yet
        form.Phones->setText(QStringLiteral("13800000001"));
        form.sTitle->setText(QStringLiteral("标题"));
        form.Edit3->setText(appPath() + QStringLiteral("c.tms"));
        // Sends the MMS, which makes the journal's third entry, and shows the content size in the
        // label.
        form.Button1->click();
        EXPECT_EQ(form.LINFO->text(), QStringLiteral("内容长度:2K"));
        // A screen reader reads the size, not a fixed word.
        EXPECT_EQ(form.LINFO->accessibleName(), QStringLiteral("内容长度:2K"));
        form.Button4->click();
        form.Button6->click();
        form.Button2->click();
    });
    ui().BtnTestMMS->click();
    ASSERT_EQ(prompt.infos.size(), 2);
    EXPECT_EQ(prompt.infos[0], QStringLiteral("文件不存在"));
    // Only two starts are recorded, in click order: the forge tool with no arguments, then the
    // viewer with the content file's path.
    EXPECT_EQ(started,
              (QStringList{appPath() + QStringLiteral("TmsForge|"),
                           appPath() + QStringLiteral("MmsPeek|") + appPath() + QStringLiteral("c.tms")}));
    EXPECT_EQ(sandbox->journal(QStringLiteral("corp12")).size(), 3);
}

} // namespace
