// The send record browsers on the offscreen platform over a real SQLite store: the last two hours at
// opening, clearing the bounds, the footer, the layout kept per browser, the export.
#include "TFrmSendQuery.h"

#include "PanelFixture.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QTableView>

namespace {

class TFrmSendQueryTest : public PanelTest
{
protected:
    void SetUp() override
    {
        PanelTest::SetUp();
        QCoreApplication::setOrganizationName(QStringLiteral("zuvo-tests"));
        QSettings().clear();
        configure();
        createStore();
        const QDateTime now = QDateTime::currentDateTime();
        storeSql(
            QStringLiteral("insert into SendSms(Phone,sContent,SendDate,Flag) values('recent','a','%1',1),"
                           "('old','b','%2',2);"
                           "insert into SendSms(Phone,sContent,Flag) values('unsent','c',0);")
                .arg(sqliteTime(now.addSecs(-3600)), sqliteTime(now.addSecs(-3 * 3600))));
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
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("短信发送记录"));
    EXPECT_EQ(phones(dialog), QStringList{QStringLiteral("recent")});
    EXPECT_EQ(dialog.Footer->text(), QStringLiteral("Count:1"));
    EXPECT_EQ(dialog.ComboBox1->currentText(), QStringLiteral("全部"));

    dialog.D1->clearButton->click();
    dialog.D2->clearButton->click();
    dialog.BtnSearch->click();
    EXPECT_EQ(phones(dialog),
              (QStringList{QStringLiteral("recent"), QStringLiteral("old"), QStringLiteral("unsent")}));
    EXPECT_EQ(dialog.Footer->text(), QStringLiteral("Count:3"));
    EXPECT_EQ(dialog.Model().data(dialog.Model().index(2, 6), Qt::DisplayRole).toString(),
              QStringLiteral("未发送"));

    dialog.ComboBox1->setCurrentIndex(3); // 发送失败
    dialog.Edit1->setText(QStringLiteral(" ol "));
    dialog.BtnSearch->click();
    EXPECT_EQ(dialog.Edit1->text(), QStringLiteral("ol"));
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
        sms.Grid1->horizontalHeader()->resizeSection(2, 333);
        sms.Grid1->horizontalHeader()->moveSection(1, 4);
    }
    TFrmSendQuery again(*Global, TMessageKind::Sms, &prompt);
    EXPECT_EQ(again.Grid1->horizontalHeader()->sectionSize(2), 333);
    EXPECT_EQ(again.Grid1->horizontalHeader()->visualIndex(1), 4);
    TFrmSendQuery mms(*Global, TMessageKind::Mms, &prompt);
    EXPECT_EQ(mms.windowTitle(), QStringLiteral("彩信发送记录"));
    EXPECT_NE(mms.Grid1->horizontalHeader()->sectionSize(2), 333);
    EXPECT_EQ(mms.Grid1->horizontalHeader()->visualIndex(1), 1);
    EXPECT_EQ(mms.Model().headerData(2, Qt::Horizontal, Qt::DisplayRole).toString(), QStringLiteral("标题"));
}

TEST_F(TFrmSendQueryTest, ADatabaseErrorIsShown)
{
    storeSql(QStringLiteral("drop table SendMms;"));
    TFrmSendQuery mms(*Global, TMessageKind::Mms, &prompt);
    ASSERT_EQ(prompt.infos.size(), 1);
    EXPECT_TRUE(prompt.infos.first().contains(QStringLiteral("SendMms"), Qt::CaseInsensitive))
        << prompt.infos.first().toStdString();
    EXPECT_EQ(mms.Footer->text(), QStringLiteral("Count:0"));
}

} // namespace
