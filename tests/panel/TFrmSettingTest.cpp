// The settings dialog and its connection builder on the offscreen platform: loading, the save button's
// messages, the database buttons (the table scripts run on a worker thread), and the builder started
// from the dialog's text.
#include "TFrmSetting.h"

#include "ModalStep.h"
#include "PanelFixture.h"
#include "StoreConnection.h"
#include "TConnBuilder.h"
#include "TFrmMain.h"
#include "ui_TFrmMain.h"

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
    writeSettings({QStringLiteral("[Setting]"), QStringLiteral("method=soap"), QStringLiteral("DBTYPE=MYSQL"),
                   QStringLiteral("PROXY=1"), QStringLiteral("PROXYPASS=secret"), QStringLiteral("CanRev=0"),
                   QStringLiteral("SendWindow=9"), QStringLiteral("MetricsAddr=127.0.0.1:9612"),
                   QStringLiteral("ConnStr=Provider=SQLite;Data Source=store.db")});
    TGlobal& settings = loadGlobal(TGlobal::Role::Panel);
    TFrmSetting dialog(settings, nullptr, &prompt);
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("设置"));
    EXPECT_EQ(dialog.ComboBox1->currentText(), QStringLiteral("MYSQL"));
    EXPECT_TRUE(dialog.RR2->isChecked());
    EXPECT_TRUE(dialog.CheckBox1->isChecked());
    EXPECT_FALSE(dialog.CC2->isChecked());
    EXPECT_EQ(dialog.EDIT1X->text(), QStringLiteral("500"));
    EXPECT_EQ(dialog.ESENDWINDOW->text(), QStringLiteral("9"));
    EXPECT_EQ(dialog.EPROXYPASS->echoMode(), QLineEdit::Password);
    EXPECT_EQ(dialog.EPROXYPASS->text(), QStringLiteral("secret"));
    for (QWidget* w : dialog.findChildren<QWidget*>()) {
        if (!w->objectName().isEmpty() &&
            (qobject_cast<QLineEdit*>(w) || qobject_cast<QAbstractButton*>(w) ||
             qobject_cast<QComboBox*>(w)) &&
            !w->objectName().startsWith(QLatin1String("qt_"))) {
            EXPECT_FALSE(w->accessibleName().isEmpty()) << w->objectName().toStdString();
        }
    }

    dialog.show();
    dialog.EDIT1X->setText(QStringLiteral("19"));
    dialog.BtnSave->click();
    EXPECT_EQ(prompt.infos, QStringList{QStringLiteral("每查询数必须为20-1000数字")});
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), QDialog::Rejected);

    prompt.infos.clear();
    const QByteArray before = readFile(QStringLiteral("Setting.ini"));
    dialog.EDIT1X->setText(QStringLiteral("300"));
    dialog.ESENDWINDOW->setText(QStringLiteral("65"));
    dialog.BtnSave->click();
    EXPECT_EQ(prompt.infos, QStringList{QStringLiteral("同时发送数必须为1-64数字")});
    EXPECT_EQ(readFile(QStringLiteral("Setting.ini")), before);
    EXPECT_TRUE(dialog.isVisible());

    prompt.infos.clear();
    dialog.EDIT1X->setText(QStringLiteral(" 300 "));
    dialog.ESENDWINDOW->setText(QStringLiteral(" 12 "));
    dialog.RR1->setChecked(true);
    dialog.BtnSave->click();
    EXPECT_EQ(prompt.infos, QStringList{QStringLiteral("保存成功")});
    EXPECT_EQ(dialog.EDIT1X->text(), QStringLiteral("300"));
    EXPECT_EQ(dialog.ESENDWINDOW->text(), QStringLiteral("12"));
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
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
    QDir().mkpath(appPath() + QStringLiteral("sql"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(ZUVO_SQL_DIR "/single/SQLITE.sql"),
                            appPath() + QStringLiteral("sql/SQLITE.sql")));
    TFrmSetting dialog(*Global, nullptr, &prompt);
    dialog.show();

    dialog.BtnTest->click();
    EXPECT_EQ(prompt.infos, QStringList{QStringLiteral("请先设置数据库连接")});

    prompt.infos.clear();
    dialog.Memo1->setText(QStringLiteral("  Provider=SQLite;Data Source=new.db "));
    dialog.ComboBox1->setCurrentText(QStringLiteral("SQLITE"));
    dialog.BtnCreateTable3->click();
    EXPECT_EQ(prompt.questions.size(), 1);
    EXPECT_EQ(prompt.infos, QStringList{QStringLiteral("创建表成功")});
    EXPECT_EQ(dialog.Memo1->text(), QStringLiteral("Provider=SQLite;Data Source=new.db"));
    TStoreConnection conn;
    ASSERT_TRUE(conn.connect(dialog.Memo1->text(), appPath()));
    QList<TStoreRecord> rows;
    EXPECT_TRUE(conn.select({QStringLiteral("select count(*) as c from SendSms"), {}}, rows));
}

TEST_F(TFrmSettingTest, ConnectionBuilderStartsFromTheTextAndCancelKeepsIt)
{
    configure(true, false);
    TFrmSetting dialog(*Global, nullptr, &prompt);
    const QString mysql =
        QStringLiteral("Provider=MySQL;Server=db.local;Port=3307;Database=sms;User ID=u;Password=pw");
    dialog.Memo1->setText(mysql);

    OnModal<TConnBuilder>([&](TConnBuilder& builder) {
        EXPECT_EQ(builder.CbKind->currentIndex(), 1);
        EXPECT_EQ(builder.EServer->text(), QStringLiteral("db.local"));
        EXPECT_EQ(builder.EPort->text(), QStringLiteral("3307"));
        EXPECT_EQ(builder.EPassword->echoMode(), QLineEdit::Password);
        EXPECT_TRUE(builder.EServer->isVisibleTo(&builder));
        EXPECT_FALSE(builder.EFile->isVisibleTo(&builder));
        builder.BtnCancel->click();
    });
    dialog.BtnSet->click();
    EXPECT_EQ(dialog.Memo1->text(), mysql);

    OnModal<TConnBuilder>([&](TConnBuilder& builder) {
        builder.CbKind->setCurrentIndex(0);
        EXPECT_TRUE(builder.EFile->isVisibleTo(&builder));
        EXPECT_FALSE(builder.EServer->isVisibleTo(&builder));
        builder.EFile->setText(QStringLiteral("store.db"));
        // The test creates nothing: the file is there.
        writeFile(QStringLiteral("store.db"), {});
        builder.BtnTestConn->click();
        builder.BtnOk->click();
    });
    dialog.BtnSet->click();
    EXPECT_EQ(dialog.Memo1->text(), QStringLiteral("Provider=SQLite;Data Source=store.db"));
    EXPECT_EQ(prompt.infos, QStringList{QStringLiteral("数据库连接成功")});

    // A missing field keeps the builder open with its reason.
    prompt.infos.clear();
    OnModal<TConnBuilder>([&](TConnBuilder& builder) {
        builder.CbKind->setCurrentIndex(2);
        builder.EServer->clear();
        builder.BtnOk->click();
        EXPECT_TRUE(builder.isVisible());
        builder.BtnCancel->click();
    });
    dialog.BtnSet->click();
    EXPECT_EQ(prompt.infos, QStringList{QStringLiteral("请输入服务器")});
}

// The builder opened on an existing string and confirmed keeps every key it has no field for, as it was,
// also when a field is changed.
TEST_F(TFrmSettingTest, TheBuilderKeepsTheKeysItDoesNotShow)
{
    configure(true, false);
    TFrmSetting dialog(*Global, nullptr, &prompt);
    struct Case
    {
        const char* connStr;
        const char* port; // typed into the port field; null: no field changed
        const char* expected;
    };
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
        SCOPED_TRACE(c.connStr);
        dialog.Memo1->setText(QString::fromUtf8(c.connStr));
        OnModal<TConnBuilder>([&](TConnBuilder& builder) {
            if (c.port)
                builder.EPort->setText(QString::fromUtf8(c.port));
            builder.BtnOk->click();
        });
        dialog.BtnSet->click();
        EXPECT_EQ(dialog.Memo1->text(), QString::fromUtf8(c.expected ? c.expected : c.connStr));
    }
    EXPECT_TRUE(prompt.infos.isEmpty()) << prompt.infos.join(QLatin1Char('|')).toStdString();
}

TEST_F(TFrmSettingTest, MainWindowOpensTheSettingsAndRefreshes)
{
    configure(true, false);
    TFrmMain window(*Global, &prompt);
    window.Panel().RefreshState();
    EXPECT_EQ(window.Controls().Label1->text(), QStringLiteral("请先配置数据库..."));
    OnModal<TFrmSetting>([](TFrmSetting& dialog) {
        dialog.Memo1->setText(QStringLiteral("Provider=SQLite;Data Source=store.db"));
        dialog.ComboBox1->setCurrentText(QStringLiteral("SQLITE"));
        dialog.BtnSave->click();
    });
    window.Controls().BtnSetting->click();
    EXPECT_EQ(prompt.infos, QStringList{QStringLiteral("保存成功")});
    EXPECT_TRUE(window.Controls().Label1->text().startsWith(QStringLiteral("服务状态:")));
}

} // namespace
