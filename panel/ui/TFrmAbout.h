#pragma once
// The about box "关于": the title in the Kai face, the version and the machine's facts, and the
// installation's info.txt. Clicking the title shows the toolkit's own about box.

#include <QDialog>

#include <memory>

class QLabel;
class QPlainTextEdit;

namespace Ui {
class TFrmAbout;
}

class TFrmAbout : public QDialog
{
    Q_OBJECT

public:
    // Measures the processor clock, which takes about one second.
    TFrmAbout(const QString& appPath, QWidget* parent = nullptr);
    ~TFrmAbout() override;

    // The form's controls by their names, for the tests.
    Ui::TFrmAbout& Controls() { return *ui; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::unique_ptr<Ui::TFrmAbout> ui;
    QLabel* const m_title;
    QPlainTextEdit* const m_facts;
};

// The version compiled into the program: four dotted numbers.
QString PanelVersionText();
