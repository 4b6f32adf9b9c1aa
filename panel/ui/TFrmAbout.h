#pragma once
// The about box "关于": the title in the Kai face, the version and the machine's facts, and the
// installation's info.txt. Clicking the title shows the toolkit's own about box.

#include <QDialog>

class QLabel;
class QPlainTextEdit;

class TFrmAbout : public QDialog
{
    Q_OBJECT

public:
    // Measures the processor clock, which takes about one second.
    TFrmAbout(const QString& appPath, QWidget* parent = nullptr);

    QLabel* Label1;
    QPlainTextEdit* Memo1;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

// The version compiled into the program: four dotted numbers.
QString PanelVersionText();
