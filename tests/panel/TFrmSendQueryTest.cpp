// The send record browsers on the offscreen platform over a real SQLite store: the last two hours at
// opening, clearing the bounds, the footer, the layout kept per browser, the export.
#include "TFrmSendQuery.h"

#include "ui_TFrmSendQuery.h"

#include "PanelFixture.h"
#include "PanelLook.h"

#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QSettings>
#include <QTableView>
#include <QTimer>

namespace {

class TFrmSendQueryTest : public PanelTest
{
protected:
    void SetUp() override
    {
        PanelTest::SetUp();
        // The panel's settings file is the process's (its folder is fixed at first use): no layout of an
        // earlier test.
        QSettings(PanelOrganization(), PanelApplication()).clear();
        configure();
        createStore();
        const QDateTime now = QDateTime::currentDateTime();
        storeSql(
            QStringLiteral("insert into SendSms(Phone,sContent,SendDate,Flag) values('recent','a','%1',1),"
                           "('old','b','%2',2);"
                           "insert into SendSms(Phone,sContent,Flag) values('unsent','c',0);")
                .arg(sqliteTime(now.addSecs(-3600)), sqliteTime(now.addSecs(-3 * 3600))));
    }
    // The bounds of the submission time cleared with their buttons: the rows whenever submitted.
    static void clearSentBounds(TFrmSendQuery& dialog)
    {
        for (TBoundEdit* bound : {dialog.Controls().D1, dialog.Controls().D2})
            bound->findChild<QPushButton*>(QStringLiteral("clear"))->click();
    }
    QStringList phones(TFrmSendQuery& dialog)
    {
        QStringList list;
        for (int r = 0; r < dialog.Model().rowCount(); ++r)
            list << dialog.Model().data(dialog.Model().index(r, 1), Qt::DisplayRole).toString();
        return list;
    }
};

TEST_F(TFrmSendQueryTest, OpensOnTheLastTwoHoursAndSearchesTheBar)
{
    TFrmSendQuery dialog(*Global, TMessageKind::Sms, &prompt);
    Ui::TFrmSendQuery& form = dialog.Controls();
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("短信发送记录"));
    EXPECT_EQ(phones(dialog), QStringList{QStringLiteral("recent")});
    EXPECT_EQ(form.Footer->text(), QStringLiteral("Count:1"));
    EXPECT_EQ(form.ComboBox1->currentText(), QStringLiteral("全部"));

    clearSentBounds(dialog);
    form.BtnSearch->click();
    EXPECT_EQ(phones(dialog),
              (QStringList{QStringLiteral("recent"), QStringLiteral("old"), QStringLiteral("unsent")}));
    EXPECT_EQ(form.Footer->text(), QStringLiteral("Count:3"));
    EXPECT_EQ(dialog.Model().data(dialog.Model().index(2, 6), Qt::DisplayRole).toString(),
              QStringLiteral("未发送"));

    form.ComboBox1->setCurrentIndex(3); // 发送失败
    form.Edit1->setText(QStringLiteral(" ol "));
    form.BtnSearch->click();
    EXPECT_EQ(form.Edit1->text(), QStringLiteral("ol"));
    EXPECT_EQ(phones(dialog), QStringList{QStringLiteral("old")});
    EXPECT_TRUE(prompt.infos.isEmpty());

    const QString path = appPath() + QStringLiteral("records.xlsx");
    dialog.ExportTo(path);
    EXPECT_EQ(prompt.infos, QStringList{QStringLiteral("导出成功")});
    EXPECT_TRUE(QFile::exists(path));
}

TEST_F(TFrmSendQueryTest, LayoutIsKeptPerBrowser)
{
    {
        TFrmSendQuery sms(*Global, TMessageKind::Sms, &prompt);
        sms.Controls().Grid1->horizontalHeader()->resizeSection(2, 333);
        sms.Controls().Grid1->horizontalHeader()->moveSection(1, 4);
    }
    // Under the panel's own name, whatever the application's organisation is.
    const QSettings stored(PanelOrganization(), PanelApplication());
    EXPECT_TRUE(stored.fileName().endsWith(QStringLiteral("/Zuvo/ZuvoEngine.conf")))
        << stored.fileName().toStdString();
    EXPECT_TRUE(stored.contains(Global->RootKey + QStringLiteral("GridSendQuery")));
    TFrmSendQuery again(*Global, TMessageKind::Sms, &prompt);
    EXPECT_EQ(again.Controls().Grid1->horizontalHeader()->sectionSize(2), 333);
    EXPECT_EQ(again.Controls().Grid1->horizontalHeader()->visualIndex(1), 4);
    TFrmSendQuery mms(*Global, TMessageKind::Mms, &prompt);
    EXPECT_EQ(mms.windowTitle(), QStringLiteral("彩信发送记录"));
    EXPECT_NE(mms.Controls().Grid1->horizontalHeader()->sectionSize(2), 333);
    EXPECT_EQ(mms.Controls().Grid1->horizontalHeader()->visualIndex(1), 1);
    EXPECT_EQ(mms.Model().headerData(2, Qt::Horizontal, Qt::DisplayRole).toString(), QStringLiteral("标题"));
}

// The workbook holds what the grid shows: the search as "查询" ran it, not the bar edited since, with the
// columns in the order on screen.
TEST_F(TFrmSendQueryTest, ExportWritesTheSearchOnScreen)
{
    TFrmSendQuery dialog(*Global, TMessageKind::Sms, &prompt);
    Ui::TFrmSendQuery& form = dialog.Controls();
    clearSentBounds(dialog);
    form.BtnSearch->click();
    ASSERT_EQ(phones(dialog).size(), 3);
    // Edited, not searched.
    form.Edit1->setText(QStringLiteral("old"));
    form.ComboBox1->setCurrentIndex(3);
    form.Grid1->horizontalHeader()->moveSection(1, 0); // 手机号码 first

    // A name typed without a suffix gets ".xlsx".
    dialog.ExportTo(appPath() + QStringLiteral("records"));
    EXPECT_EQ(prompt.infos, QStringList{QStringLiteral("导出成功")});
    const QString book = appPath() + QStringLiteral("records.xlsx");
    ASSERT_TRUE(QFile::exists(book));
    QProcess unzip;
    unzip.start(QStringLiteral("unzip"),
                {QStringLiteral("-p"), book, QStringLiteral("xl/worksheets/sheet1.xml")});
    ASSERT_TRUE(unzip.waitForFinished());
    const QString sheet = QString::fromUtf8(unzip.readAllStandardOutput());
    EXPECT_EQ(sheet.count(QStringLiteral("<row ")), 4);
    for (const char* phone : {"recent", "old", "unsent"})
        EXPECT_TRUE(sheet.contains(QLatin1String(phone))) << phone;
    const qsizetype phoneCaption = sheet.indexOf(QStringLiteral("手机号码"));
    const qsizetype idCaption = sheet.indexOf(QStringLiteral("编号"));
    ASSERT_GE(phoneCaption, 0);
    ASSERT_GE(idCaption, 0);
    EXPECT_LT(phoneCaption, idCaption);
    EXPECT_TRUE(sheet.contains(QStringLiteral("<c r=\"A2\" t=\"inlineStr\"><is><t>recent</t>")) ||
                sheet.contains(QStringLiteral(">recent<")));
}

// Every search failure is told, and the grid left empty: a table dropped between two pages while the
// grid scrolls, a store that refuses the search. Without a result there is nothing to export.
TEST_F(TFrmSendQueryTest, AFailingPageIsShownOnceAndClearsTheGrid)
{
    QStringList values;
    for (int i = 0; i < TRecordModel::PageSize + 50; ++i)
        values << QStringLiteral("('p%1','x',0)").arg(i);
    storeSql(QStringLiteral("insert into SendSms(Phone,sContent,Flag) values ") +
             values.join(QLatin1Char(',')) + QLatin1Char(';'));
    TFrmSendQuery dialog(*Global, TMessageKind::Sms, &prompt);
    Ui::TFrmSendQuery& form = dialog.Controls();
    dialog.show();
    clearSentBounds(dialog);
    form.BtnSearch->click();
    ASSERT_EQ(dialog.Model().rowCount(), TRecordModel::PageSize);
    ASSERT_EQ(form.Footer->text(), QStringLiteral("Count:253"));
    storeSql(QStringLiteral("drop table SendSms;"));

    form.Grid1->scrollToBottom();
    ASSERT_TRUE(Eventually([&] { return !prompt.infos.isEmpty(); }));
    EXPECT_TRUE(prompt.infos.first().contains(QStringLiteral("SendSms"), Qt::CaseInsensitive))
        << prompt.infos.first().toStdString();
    EXPECT_EQ(dialog.Model().rowCount(), 0);
    EXPECT_EQ(form.Footer->text(), QStringLiteral("Count:0"));
    EXPECT_FALSE(form.BtnExport->isEnabled());
    form.Grid1->scrollToBottom();
    QCoreApplication::processEvents();
    EXPECT_EQ(prompt.infos.size(), 1);

    // No save dialog without a result.
    bool asked = false;
    QTimer::singleShot(0, [&] {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            asked = true;
            modal->close();
        }
    });
    dialog.Export();
    QCoreApplication::processEvents();
    EXPECT_FALSE(asked);
}

// A DBTYPE that names another database than the store's: the grid shows the rows all the same.
TEST_F(TFrmSendQueryTest, TheStoresOwnKindDecides)
{
    Global->DBTYPE = QStringLiteral("MSSQL");
    TFrmSendQuery dialog(*Global, TMessageKind::Sms, &prompt);
    EXPECT_EQ(phones(dialog), QStringList{QStringLiteral("recent")});
    EXPECT_EQ(dialog.Controls().Footer->text(), QStringLiteral("Count:1"));
    EXPECT_TRUE(prompt.infos.isEmpty()) << prompt.infos.join(QLatin1Char('|')).toStdString();
}

TEST_F(TFrmSendQueryTest, ADatabaseErrorIsShown)
{
    storeSql(QStringLiteral("drop table SendMms;"));
    TFrmSendQuery mms(*Global, TMessageKind::Mms, &prompt);
    ASSERT_EQ(prompt.infos.size(), 1);
    EXPECT_TRUE(prompt.infos.first().contains(QStringLiteral("SendMms"), Qt::CaseInsensitive))
        << prompt.infos.first().toStdString();
    EXPECT_EQ(mms.Controls().Footer->text(), QStringLiteral("Count:0"));
}

} // namespace
