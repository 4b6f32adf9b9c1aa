#pragma once
// The test send dialogs: "短信测试" sends one SMS, "彩信测试" one MMS content package, at once or for a
// scheduled time; both stay open for further tests.

#include "TestSend.h"

#include <QDialog>

#include <functional>
#include <memory>

class QDateEdit;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QRadioButton;
class QTimeEdit;

namespace Ui {
class TFrmTest;
class TFrmTestMMS;
} // namespace Ui

// The schedule both dialogs share: "定时发送" and its date and time editors, which start at now.
class TSchedule
{
public:
    TSchedule(QRadioButton* scheduled, QDateEdit* date, QTimeEdit* time);

    // Empty for immediate sending, else the editors' date and time.
    std::optional<QString> Scheduled() const;

private:
    QRadioButton* m_scheduled;
    QDateEdit* m_date;
    QTimeEdit* m_time;
};

class TFrmTest : public QDialog
{
    Q_OBJECT

public:
    TFrmTest(TTestSender& sender, QWidget* parent = nullptr);
    ~TFrmTest() override;

    // The form's controls by their names, for the tests.
    Ui::TFrmTest& Controls() { return *ui; }

private:
    void send();

    std::unique_ptr<Ui::TFrmTest> ui;
    QLineEdit* const m_phone;
    QLineEdit* const m_ext;
    QPlainTextEdit* const m_content;
    TSchedule m_schedule;
    TTestSender& m_sender;
};

class TFrmTestMMS : public QDialog
{
    Q_OBJECT

public:
    // `appPath` is where the content tools lie.
    TFrmTestMMS(TTestSender& sender, const QString& appPath, TPrompt& prompt, QWidget* parent = nullptr);
    ~TFrmTestMMS() override;

    // The form's controls by their names, for the tests.
    Ui::TFrmTestMMS& Controls() { return *ui; }

    // The program a tool button starts (its path, whether or not it exists) and the arguments.
    struct TToolStart
    {
        QString program;
        QStringList arguments;
    };
    // Seam of the tests: how a tool is started (default: a detached process).
    void SetToolStarter(std::function<void(const TToolStart&)> starter) { m_starter = std::move(starter); }

private:
    void browse();
    void startTool(const QString& name, const QStringList& arguments);
    void preview();
    void send();

    std::unique_ptr<Ui::TFrmTestMMS> ui;
    QLineEdit* const m_phones;
    QLineEdit* const m_ext;
    QLineEdit* const m_title;
    QLineEdit* const m_file;
    QLabel* const m_contentSize;
    TSchedule m_schedule;
    TTestSender& m_sender;
    QString m_appPath;
    TPrompt& m_prompt;
    std::function<void(const TToolStart&)> m_starter;
};
