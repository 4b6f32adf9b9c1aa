#include "TFrmAbout.h"

#include "AboutInfo.h"
#include "DialogParts.h"
#include "PanelLook.h"

#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QVBoxLayout>

QString PanelVersionText()
{
    return QStringLiteral(ZUVO_VERSION_TEXT);
}

TFrmAbout::TFrmAbout(const QString& appPath, QWidget* parent) : QDialog(parent)
{
    SetUpDialog(this, QStringLiteral("关于"));
    Label1 = Named(new QLabel(PanelTitle()), "Label1", PanelTitle());
    QFont title = KaiFont();
    title.setPixelSize(29);
    Label1->setFont(title);
    Label1->setAlignment(Qt::AlignCenter);
    Label1->setCursor(Qt::PointingHandCursor);
    Label1->installEventFilter(this);
    Memo1 = Named(new QPlainTextEdit, "Memo1", QStringLiteral("关于"));
    Memo1->setReadOnly(true);
    Memo1->setMinimumSize(420, 220);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Label1);
    layout->addWidget(Memo1);

    QString error;
    const QStringList lines = AboutLines(PanelVersionText(), GetHostNameAndIP(), MeasureCpuMHz(),
                                         PhysicalMemoryMiB(), appPath, &error);
    Memo1->setPlainText(lines.join(QLatin1Char('\n')));
    if (!error.isEmpty())
        QMessageBox::warning(this, QStringLiteral("信息"), error);
}

bool TFrmAbout::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == Label1 && event->type() == QEvent::MouseButtonRelease) {
        QMessageBox::aboutQt(this, PanelTitle());
        return true;
    }
    return QDialog::eventFilter(watched, event);
}
