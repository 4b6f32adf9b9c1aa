/*
 * Builds the two test dialogs and turns their editors into send requests for a TTestSender. Each
 * dialog copies its editors into a request and hands it to the sender. A scope guard then writes
 * the request's fields back into the editors, whether sending returns or unwinds. The MMS dialog
 * also reports a content size and starts external tools through a replaceable starter. TSchedule,
 * shared by both dialogs, turns the schedule controls into an optional time string.
 */
#include "TFrmTest.h"

#include "ui_TFrmTest.h"
#include "ui_TFrmTestMMS.h"

#include "DialogParts.h"

#include <QDir>
#include <QFileDialog>
#include <QProcess>
#include <QScopeGuard>

TSchedule::TSchedule(QRadioButton* scheduled, QDateEdit* date, QTimeEdit* time)
    : m_scheduled(scheduled), m_date(date), m_time(time)
{
    // Both editors start at the moment the dialog is built, so an untouched schedule means the
    // time of opening, not of sending.
    const QDateTime now = QDateTime::currentDateTime();
    m_date->setDate(now.date());
    m_time->setTime(now.time());
}

std::optional<QString> TSchedule::Scheduled() const
{
    if (!m_scheduled->isChecked())
        return std::nullopt;
    // Date and time are joined by one space: four-digit year, then month, day and 24-hour time,
    // each zero-padded to two digits.
    return m_date->date().toString(QStringLiteral("yyyy-MM-dd")) + QLatin1Char(' ') +
           m_time->time().toString(QStringLiteral("HH:mm:ss"));
}

TFrmTest::TFrmTest(TTestSender& sender, QWidget* parent)
    : QDialog(parent), ui(SetUpForm<Ui::TFrmTest>(this)), m_phone(ui->Edit1), m_ext(ui->Ext),
      m_content(ui->Memo1), m_schedule(ui->RadioButton2, ui->Date1, ui->Time1), m_sender(sender)
{
    connect(ui->Button1, &QPushButton::clicked, this, [this] { RunAction([this] { send(); }); });
    connect(ui->Button2, &QPushButton::clicked, this, &QDialog::reject);
}

TFrmTest::~TFrmTest() = default;

void TFrmTest::send()
{
    TTestSms sms{m_phone->text(), m_ext->text(), m_content->toPlainText(), m_schedule.Scheduled()};
    // Runs on return and when SendSms throws, so any change the sender makes to the request's
    // phone, extension or content shows in the form.
    const auto writeBack = qScopeGuard([&] {
        m_phone->setText(sms.phone);
        m_ext->setText(sms.ext);
        m_content->setPlainText(sms.content);
    });
    m_sender.SendSms(sms);
}

TFrmTestMMS::TFrmTestMMS(TTestSender& sender, const QString& appPath, TPrompt& prompt, QWidget* parent)
    : QDialog(parent), ui(SetUpForm<Ui::TFrmTestMMS>(this)), m_phones(ui->Phones), m_ext(ui->Ext),
      m_title(ui->sTitle), m_file(ui->Edit3), m_contentSize(ui->LINFO),
      m_schedule(ui->RadioButton2, ui->Date1, ui->Time1), m_sender(sender), m_appPath(appPath),
      m_prompt(prompt)
{
    // The process is started detached and whether it started is not checked; tests replace this
    // through SetToolStarter.
    m_starter = [](const TToolStart& start) { QProcess::startDetached(start.program, start.arguments); };
    connect(ui->Button3, &QPushButton::clicked, this, &TFrmTestMMS::browse);
    connect(ui->Button4, &QPushButton::clicked, this, [this] { startTool(QStringLiteral("TmsForge"), {}); });
    connect(ui->Button5, &QPushButton::clicked, this, [this] { startTool(QStringLiteral("MmsForge"), {}); });
    connect(ui->Button6, &QPushButton::clicked, this, [this] { RunAction([this] { preview(); }); });
    connect(ui->Button1, &QPushButton::clicked, this, [this] { RunAction([this] { send(); }); });
    connect(ui->Button2, &QPushButton::clicked, this, &QDialog::reject);
}

TFrmTestMMS::~TFrmTestMMS() = default;

void TFrmTestMMS::browse()
{
    // Opens at the path already typed; a cancelled dialog returns an empty string, which leaves
    // the field as it was.
    const QString file = QFileDialog::getOpenFileName(this, QStringLiteral("浏览"), m_file->text(),
                                                      QStringLiteral("tms文件(*.tms)"));
    if (!file.isEmpty())
        m_file->setText(QDir::toNativeSeparators(file));
}

void TFrmTestMMS::startTool(const QString& name, const QStringList& arguments)
{
    // The tools are separate programs that may lie in the program folder; they are started, not checked.
    m_starter({m_appPath + name, arguments});
}

void TFrmTestMMS::preview()
{
    const QString file = m_file->text().trimmed();
    if (file.isEmpty() || !QFile::exists(file))
        ShowInfo(m_prompt, QStringLiteral("文件不存在"), true);
    startTool(QStringLiteral("MmsPeek"), {file});
}

void TFrmTestMMS::send()
{
    TTestMms mms{m_phones->text(), m_ext->text(), m_title->text(), m_file->text(), m_schedule.Scheduled()};
    const auto writeBack = qScopeGuard([&] {
        m_phones->setText(mms.phone);
        m_ext->setText(mms.ext);
        m_title->setText(mms.title);
        m_file->setText(mms.file);
    });
    QString size;
    // Declared after writeBack, so it runs first; the size shows only when SendMms filled it, even
    // if SendMms then threw.
    const auto showSize = qScopeGuard([&] {
        if (!size.isEmpty())
            SetLiveText(m_contentSize, size);
    });
    m_sender.SendMms(mms, &size);
}
