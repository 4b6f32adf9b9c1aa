#pragma once
// The test send dialogs: "短信测试" sends one SMS, "彩信测试" one MMS content package, at once or for a
// scheduled time; both stay open for further tests.

#include "TestSend.h"

#include <QDialog>

class QDateEdit;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QTimeEdit;

// The schedule controls both dialogs share.
struct TScheduleControls
{
    QRadioButton* RadioButton1; // 立即发送
    QRadioButton* RadioButton2; // 定时发送
    QDateEdit* Date1;
    QTimeEdit* Time1;

    // Empty for immediate sending, else the editors' date and time.
    std::optional<QString> Scheduled() const;
};

class TFrmTest : public QDialog
{
    Q_OBJECT

public:
    TFrmTest(TTestSender& sender, QWidget* parent = nullptr);

    QLineEdit* Edit1;
    QLineEdit* Ext;
    QPlainTextEdit* Memo1;
    TScheduleControls schedule;
    QPushButton* Button1;
    QPushButton* Button2;

private:
    TTestSender& m_sender;
};

class TFrmTestMMS : public QDialog
{
    Q_OBJECT

public:
    // `appPath` is where the content tools lie.
    TFrmTestMMS(TTestSender& sender, const QString& appPath, TPrompt& prompt, QWidget* parent = nullptr);

    QLineEdit* Phones;
    QLineEdit* Ext;
    QLineEdit* sTitle;
    QLineEdit* Edit3;
    QPushButton* Button3;
    QLabel* LINFO;
    QPushButton* Button4;
    QPushButton* Button5;
    QPushButton* Button6;
    TScheduleControls schedule;
    QPushButton* Button1;
    QPushButton* Button2;

    // The program a tool button starts (its path, whether or not it exists) and the arguments.
    struct TToolStart
    {
        QString program;
        QStringList arguments;
    };
    // Seam of the tests: how a tool is started (default: a detached process).
    void SetToolStarter(std::function<void(const TToolStart&)> starter) { m_starter = std::move(starter); }

private:
    void startTool(const QString& name, const QStringList& arguments);
    void preview();

    TTestSender& m_sender;
    QString m_appPath;
    TPrompt& m_prompt;
    std::function<void(const TToolStart&)> m_starter;
};
