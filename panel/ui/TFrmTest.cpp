#include "TFrmTest.h"

#include "DialogParts.h"

#include <QDateEdit>
#include <QDir>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProcess>
#include <QRadioButton>
#include <QScopeGuard>
#include <QTimeEdit>
#include <QVBoxLayout>

namespace {

// "立即发送" / "定时发送" with the date and time editors, set to now.
QLayout* scheduleRow(TScheduleControls& s)
{
    s.RadioButton1 =
        Named(new QRadioButton(QStringLiteral("立即发送")), "RadioButton1", QStringLiteral("立即发送"));
    s.RadioButton2 =
        Named(new QRadioButton(QStringLiteral("定时发送")), "RadioButton2", QStringLiteral("定时发送"));
    s.RadioButton1->setChecked(true);
    const QDateTime now = QDateTime::currentDateTime();
    s.Date1 = Named(new QDateEdit(now.date()), "Date1", QStringLiteral("定时日期"));
    s.Date1->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    s.Date1->setCalendarPopup(true);
    s.Time1 = Named(new QTimeEdit(now.time()), "Time1", QStringLiteral("定时时间"));
    s.Time1->setDisplayFormat(QStringLiteral("HH:mm:ss"));
    return LeftRow({s.RadioButton1, s.RadioButton2, s.Date1, s.Time1});
}

} // namespace

std::optional<QString> TScheduleControls::Scheduled() const
{
    if (!RadioButton2->isChecked())
        return std::nullopt;
    return Date1->date().toString(QStringLiteral("yyyy-MM-dd")) + QLatin1Char(' ') +
           Time1->time().toString(QStringLiteral("HH:mm:ss"));
}

TFrmTest::TFrmTest(TTestSender& sender, QWidget* parent) : QDialog(parent), m_sender(sender)
{
    SetUpDialog(this, QStringLiteral("短信测试"));
    auto* form = new QFormLayout;
    Edit1 = LabelledEdit(form, "Edit1", QStringLiteral("发送号码"));
    Ext = LabelledEdit(form, "Ext", QStringLiteral("扩展码"));
    Memo1 = Named(new QPlainTextEdit, "Memo1", QStringLiteral("短信内容"));
    Memo1->setTabChangesFocus(true);
    Memo1->setMinimumSize(360, 100);
    form->addRow(QStringLiteral("短信内容"), Memo1);
    form->addRow(scheduleRow(schedule));
    Button1 = Named(new QPushButton(QStringLiteral("发送")), "Button1", QStringLiteral("发送"));
    Button2 = PlainButton("Button2", QStringLiteral("取消"));
    LayOutFormDialog(this, form, Button1, Button2);
    connect(Button1, &QPushButton::clicked, this, [this] {
        RunAction([this] {
            TTestSms sms{Edit1->text(), Ext->text(), Memo1->toPlainText(), schedule.Scheduled()};
            const auto writeBack = qScopeGuard([&] {
                Edit1->setText(sms.phone);
                Ext->setText(sms.ext);
                Memo1->setPlainText(sms.content);
            });
            m_sender.SendSms(sms);
        });
    });
    connect(Button2, &QPushButton::clicked, this, &QDialog::reject);
}

TFrmTestMMS::TFrmTestMMS(TTestSender& sender, const QString& appPath, TPrompt& prompt, QWidget* parent)
    : QDialog(parent), m_sender(sender), m_appPath(appPath), m_prompt(prompt)
{
    SetUpDialog(this, QStringLiteral("彩信测试"));
    m_starter = [](const TToolStart& start) { QProcess::startDetached(start.program, start.arguments); };
    auto* form = new QFormLayout;
    Phones = LabelledEdit(form, "Phones", QStringLiteral("发送号码"));
    Ext = LabelledEdit(form, "Ext", QStringLiteral("扩展号"));
    sTitle = LabelledEdit(form, "sTitle", QStringLiteral("标题"));
    Edit3 = Named(new QLineEdit, "Edit3", QStringLiteral("内容(TMS文件)"));
    Edit3->setMinimumWidth(300);
    Button3 = PlainButton("Button3", QStringLiteral("浏览"));
    auto* fileRow = new QHBoxLayout;
    fileRow->addWidget(Edit3);
    fileRow->addWidget(Button3);
    form->addRow(QStringLiteral("内容(TMS文件)"), fileRow);
    LINFO = new QLabel(QStringLiteral("内容长度"));
    LINFO->setObjectName(QStringLiteral("LINFO"));
    SetLiveLabel(LINFO, QStringLiteral("内容长度"));
    form->addRow(LINFO);
    Button4 = PlainButton("Button4", QStringLiteral("TMS生成器"));
    Button5 = PlainButton("Button5", QStringLiteral("彩信生成器"));
    Button6 = PlainButton("Button6", QStringLiteral("预览"));
    form->addRow(LeftRow({Button4, Button5, Button6}));
    form->addRow(scheduleRow(schedule));
    Button1 = Named(new QPushButton(QStringLiteral("发送")), "Button1", QStringLiteral("发送"));
    Button2 = PlainButton("Button2", QStringLiteral("取消"));
    LayOutFormDialog(this, form, Button1, Button2);

    connect(Button3, &QPushButton::clicked, this, [this] {
        const QString file = QFileDialog::getOpenFileName(this, QStringLiteral("浏览"), Edit3->text(),
                                                          QStringLiteral("tms文件(*.tms)"));
        if (!file.isEmpty())
            Edit3->setText(QDir::toNativeSeparators(file));
    });
    connect(Button4, &QPushButton::clicked, this, [this] { startTool(QStringLiteral("TmsForge"), {}); });
    connect(Button5, &QPushButton::clicked, this, [this] { startTool(QStringLiteral("MmsForge"), {}); });
    connect(Button6, &QPushButton::clicked, this, [this] { RunAction([this] { preview(); }); });
    connect(Button1, &QPushButton::clicked, this, [this] {
        RunAction([this] {
            TTestMms mms{Phones->text(), Ext->text(), sTitle->text(), Edit3->text(), schedule.Scheduled()};
            const auto writeBack = qScopeGuard([&] {
                Phones->setText(mms.phone);
                Ext->setText(mms.ext);
                sTitle->setText(mms.title);
                Edit3->setText(mms.file);
            });
            QString size;
            const auto showSize = qScopeGuard([&] {
                if (!size.isEmpty())
                    SetLiveText(LINFO, size);
            });
            m_sender.SendMms(mms, &size);
        });
    });
    connect(Button2, &QPushButton::clicked, this, &QDialog::reject);
}

void TFrmTestMMS::startTool(const QString& name, const QStringList& arguments)
{
    // The tools are separate programs that may lie in the program folder; they are started, not checked.
    m_starter({m_appPath + name, arguments});
}

void TFrmTestMMS::preview()
{
    const QString file = Edit3->text().trimmed();
    if (file.isEmpty() || !QFile::exists(file))
        ShowInfo(m_prompt, QStringLiteral("文件不存在"), true);
    startTool(QStringLiteral("MmsPeek"), {file});
}
