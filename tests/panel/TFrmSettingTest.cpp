// The settings dialog and its connection builder on the offscreen platform: loading, the save button's
// messages, the database buttons (the table scripts run on a worker thread), and the builder started
// from the dialog's text.
#include "TFrmSetting.h"

#include "ModalStep.h"
#include "PanelFixture.h"
#include "StoreConnection.h"
#include "TConnBuilder.h"
#include "TFrmMain.h"
#include "ui_TConnBuilder.h"
#include "ui_TFrmMain.h"
#include "ui_TFrmSetting.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

namespace {

using TFrmSettingTest = PanelTest;

TEST_F(TFrmSettingTest, LoadsAndSavesWithTheChecks)
{
    // No QueryCnt line is written, so the count field later shows 500, the value the load yields
    // when the key is absent.
    writeSettings({QStringLiteral("[Setting]"), QStringLiteral("method=soap"), QStringLiteral("DBTYPE=MYSQL"),
                   QStringLiteral("PROXY=1"), QStringLiteral("PROXYPASS=secret"), QStringLiteral("CanRev=0"),
                   QStringLiteral("SendWindow=9"), QStringLiteral("MetricsAddr=127.0.0.1:9612"),
                   QStringLiteral("ConnStr=Provider=SQLite;Data Source=store.db")});
    // Role::Panel reads the Setting.ini just written under the application path, so every control
    // below reflects those lines.
    TGlobal& settings = loadGlobal(TGlobal::Role::Panel);
    TFrmSetting dialog(settings, nullptr, &prompt);
    Ui::TFrmSetting& form = dialog.Controls();
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("设置"));
    EXPECT_EQ(form.ComboBox1->currentText(), QStringLiteral("MYSQL"));
    // method=soap checks RR2; checking RR1 before the last save writes back "socket", as the
    // reread at the end shows.
    EXPECT_TRUE(form.RR2->isChecked());
    EXPECT_TRUE(form.CheckBox1->isChecked());
    // CanRev=0 leaves CC2 unchecked, and the saved file keeps CanRev false.
    EXPECT_FALSE(form.CC2->isChecked());
    EXPECT_EQ(form.EDIT1X->text(), QStringLiteral("500"));
    EXPECT_EQ(form.ESENDWINDOW->text(), QStringLiteral("9"));
    EXPECT_EQ(form.EPROXYPASS->echoMode(), QLineEdit::Password);
    EXPECT_EQ(form.EPROXYPASS->text(), QStringLiteral("secret"));

    // Shown, so isVisible can tell whether a refused save kept the dialog open.
    dialog.show();
    form.EDIT1X->setText(QStringLiteral("19"));
    form.BtnSave->click();
    // 19 is one below the 20-1000 range in the message, so the save is refused, the dialog stays
    // open and its result stays Rejected.
    EXPECT_EQ(prompt.infos, QStringList{QStringLiteral("每查询数必须为20-1000数字")});
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), QDialog::Rejected);

    prompt.infos.clear();
    // The file's bytes before a refused save, to prove that a refusal writes nothing.
    const QByteArray before = readFile(QStringLiteral("Setting.ini"));
    form.EDIT1X->setText(QStringLiteral("300"));
    // 65 is one above the 1-64 range, while 300 passes the first check, so only the second message
    // appears.
    form.ESENDWINDOW->setText(QStringLiteral("65"));
    form.BtnSave->click();
    EXPECT_EQ(prompt.infos, QStringList{QStringLiteral("同时发送数必须为1-64数字")});
    EXPECT_EQ(readFile(QStringLiteral("Setting.ini")), before);
    EXPECT_TRUE(dialog.isVisible());

    prompt.infos.clear();
    // Surrounding spaces are trimmed before the range checks, and the trimmed values are written
    // back into the fields.
    form.EDIT1X->setText(QStringLiteral(" 300 "));
    form.ESENDWINDOW->setText(QStringLiteral(" 12 "));
    form.RR1->setChecked(true);
    form.BtnSave->click();
    EXPECT_EQ(prompt.infos, QStringList{QStringLiteral("保存成功")});
    EXPECT_EQ(form.EDIT1X->text(), QStringLiteral("300"));
    EXPECT_EQ(form.ESENDWINDOW->text(), QStringLiteral("12"));
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    // A fresh TGlobal read from disk shows what the save wrote, not what the dialog holds in
    // memory.
    const TGlobal reread(TGlobal::Role::Panel, appPath());
    EXPECT_EQ(reread.QueryCnt, 300);
    EXPECT_EQ(reread.SendWindow, 12);
    EXPECT_EQ(reread.MetricsAddr, QStringLiteral("127.0.0.1:9612")); // no control of its own: kept
    EXPECT_EQ(reread.method, QStringLiteral("socket"));
    EXPECT_FALSE(reread.CanRev);
}

TEST_F(TFrmSettingTest, DatabaseButtons)
{
    configure(true, false);
    // The create-table button runs the script sql/<type>.sql under the application path;
    // SQLITE.sql matches the type chosen in the combo below.
    QDir().mkpath(appPath() + QStringLiteral("sql"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(ZUVO_SQL_DIR "/single/SQLITE.sql"),
                            appPath() + QStringLiteral("sql/SQLITE.sql")));
    TFrmSetting dialog(*Global, nullptr, &prompt);
    Ui::TFrmSetting& form = dialog.Controls();
    dialog.show();

    // With no connection text set yet, the test button only asks for one.
    form.BtnTest->click();
    EXPECT_EQ(prompt.infos, QStringList{QStringLiteral("请先设置数据库连接")});

    prompt.infos.clear();
    form.Memo1->setText(QStringLiteral("  Provider=SQLite;Data Source=new.db "));
    form.ComboBox1->setCurrentText(QStringLiteral("SQLITE"));
    form.BtnCreateTable3->click();
    // Creating tables asks one question first; the fixture's prompt answers it, and the success
    // message comes once the script has finished.
    EXPECT_EQ(prompt.questions.size(), 1);
    EXPECT_EQ(prompt.infos, QStringList{QStringLiteral("创建表成功")});
    // The connection text is trimmed when the button uses it.
    EXPECT_EQ(form.Memo1->text(), QStringLiteral("Provider=SQLite;Data Source=new.db"));
    TStoreConnection conn;
    // A new connection to the trimmed text can count SendSms, so the script really ran against
    // new.db.
    ASSERT_TRUE(conn.connect(form.Memo1->text(), appPath()));
    QList<TStoreRecord> rows;
    EXPECT_TRUE(conn.select({QStringLiteral("select count(*) as c from SendSms"), {}}, rows));
}

TEST_F(TFrmSettingTest, ConnectionBuilderStartsFromTheTextAndCancelKeepsIt)
{
    configure(true, false);
    TFrmSetting dialog(*Global, nullptr, &prompt);
    Ui::TFrmSetting& form = dialog.Controls();
    const QString mysql =
        QStringLiteral("Provider=MySQL;Server=db.local;Port=3307;Database=sms;User ID=u;Password=pw");
    form.Memo1->setText(mysql);

    // OnModal must be set before the click that opens the builder; it runs the callback on the
    // next TConnBuilder shown modally.
    OnModal<TConnBuilder>([&](TConnBuilder& builder) {
        Ui::TConnBuilder& builderForm = builder.Controls();
        // Index 1 is the kind parsed from Provider=MySQL, which shows the server fields and hides
        // the file field.
        EXPECT_EQ(builderForm.CbKind->currentIndex(), 1);
        EXPECT_EQ(builderForm.EServer->text(), QStringLiteral("db.local"));
        EXPECT_EQ(builderForm.EPort->text(), QStringLiteral("3307"));
        EXPECT_EQ(builderForm.EPassword->echoMode(), QLineEdit::Password);
        EXPECT_TRUE(builderForm.EServer->isVisibleTo(&builder));
        EXPECT_FALSE(builderForm.EFile->isVisibleTo(&builder));
        // Cancel leaves the dialog's text exactly as it was.
        builderForm.BtnCancel->click();
    });
    form.BtnSet->click();
    EXPECT_EQ(form.Memo1->text(), mysql);

    OnModal<TConnBuilder>([&](TConnBuilder& builder) {
        Ui::TConnBuilder& builderForm = builder.Controls();
        // Index 0 is the file kind: EFile is shown in place of the server fields, and Ok builds
        // Provider=SQLite;Data Source=store.db.
        builderForm.CbKind->setCurrentIndex(0);
        EXPECT_TRUE(builderForm.EFile->isVisibleTo(&builder));
        EXPECT_FALSE(builderForm.EServer->isVisibleTo(&builder));
        builderForm.EFile->setText(QStringLiteral("store.db"));
        // The test creates nothing: the file is there.
        writeFile(QStringLiteral("store.db"), {});
        // A successful test gives the single "数据库连接成功" message checked after the builder closes.
        builderForm.BtnTestConn->click();
        builderForm.BtnOk->click();
    });
    form.BtnSet->click();
    EXPECT_EQ(form.Memo1->text(), QStringLiteral("Provider=SQLite;Data Source=store.db"));
    EXPECT_EQ(prompt.infos, QStringList{QStringLiteral("数据库连接成功")});

    // A missing field keeps the builder open with its reason.
    prompt.infos.clear();
    OnModal<TConnBuilder>([&](TConnBuilder& builder) {
        Ui::TConnBuilder& builderForm = builder.Controls();
        // Index 2 with an empty server makes Ok refuse with "请输入服务器" and stay open, so Cancel has
        // to close it.
        builderForm.CbKind->setCurrentIndex(2);
        builderForm.EServer->clear();
        builderForm.BtnOk->click();
        EXPECT_TRUE(builder.isVisible());
        builderForm.BtnCancel->click();
    });
    form.BtnSet->click();
    EXPECT_EQ(prompt.infos, QStringList{QStringLiteral("请输入服务器")});
}

// The builder opened on an existing string and confirmed keeps every key it has no field for, as it was,
// also when a field is changed.
TEST_F(TFrmSettingTest, TheBuilderKeepsTheKeysItDoesNotShow)
{
    configure(true, false);
    TFrmSetting dialog(*Global, nullptr, &prompt);
    Ui::TFrmSetting& form = dialog.Controls();
    // Each case gives the text put in Memo1, an optional port to type, and the expected result,
    // where null means the text comes back unchanged.
    struct Case
    {
        const char* connStr;
        const char* port; // typed into the port field; null: no field changed
        const char* expected;
    };
    // The keys without a field (timeouts, SSL options, Encrypt, a quoted value holding a
    // semicolon, Option and CHARSET after a Driver) must survive in place; in the second case only
    // Port changes, from 3307 to 3308.
    const Case cases[] = {
        {"Provider=MySQL;Server=db.local;Port=3307;Database=sms;User ID=u;Password=pw;Connect Timeout=5;"
         "SslMode=REQUIRED",
         nullptr, nullptr},
        {"Provider=MySQL;Server=db.local;Port=3307;Database=sms;User ID=u;Password=pw;SslMode=REQUIRED",
         "3308",
         "Provider=MySQL;Server=db.local;Port=3308;Database=sms;User ID=u;Password=pw;SslMode=REQUIRED"},
        {"Provider=PostgreSQL;Server=h;Database=sms;User "
         "ID=u;Password=pw;sslmode=verify-full;connect_timeout=7",
         nullptr, nullptr},
        {"Provider=SQLOLEDB.1;Data Source=mssql,1433;Initial Catalog=sms;User ID=sa;Password=x;Encrypt=yes;"
         "Application Name=\"zuvo; panel\"",
         nullptr, nullptr},
        {"Provider=SQLite;Data Source=store.db;Busy Timeout=9000", nullptr, nullptr},
        {"Driver=/usr/lib/odbc/libmaodbc.so;Server=h;Option=3;CHARSET=utf8mb4", nullptr, nullptr},
    };
    for (const Case& c : cases) {
        // Each failure is labelled with the string of its case.
        SCOPED_TRACE(c.connStr);
        form.Memo1->setText(QString::fromUtf8(c.connStr));
        OnModal<TConnBuilder>([&](TConnBuilder& builder) {
            Ui::TConnBuilder& builderForm = builder.Controls();
            if (c.port)
                builderForm.EPort->setText(QString::fromUtf8(c.port));
            builderForm.BtnOk->click();
        });
        form.BtnSet->click();
        // A null expected value means the confirmed builder must return the input unchanged.
        EXPECT_EQ(form.Memo1->text(), QString::fromUtf8(c.expected ? c.expected : c.connStr));
    }
    // None of the strings is refused, so no prompt appears in any case.
    EXPECT_TRUE(prompt.infos.isEmpty()) << prompt.infos.join(QLatin1Char('|')).toStdString();
}

TEST_F(TFrmSettingTest, MainWindowOpensTheSettingsAndRefreshes)
{
    configure(true, false);
    TFrmMain window(*Global, &prompt);
    window.Panel().RefreshState();
    // Before any settings are saved, the refreshed label asks for the database to be configured.
    EXPECT_EQ(window.Controls().Label1->text(), QStringLiteral("请先配置数据库..."));
    // The callback saves a SQLite store; once the dialog closes after the BtnSetting click, the
    // window refreshes and its label switches to a service state.
    OnModal<TFrmSetting>([](TFrmSetting& dialog) {
        Ui::TFrmSetting& form = dialog.Controls();
        form.Memo1->setText(QStringLiteral("Provider=SQLite;Data Source=store.db"));
        form.ComboBox1->setCurrentText(QStringLiteral("SQLITE"));
        form.BtnSave->click();
    });
    window.Controls().BtnSetting->click();
    EXPECT_EQ(prompt.infos, QStringList{QStringLiteral("保存成功")});
    EXPECT_TRUE(window.Controls().Label1->text().startsWith(QStringLiteral("服务状态:")));
}

} // namespace
