/*
 * Fills its title and facts text at construction and watches the title through an event filter,
 * opening Qt's about box when the title is clicked.
 */
#include "TFrmAbout.h"

#include "ui_TFrmAbout.h"

#include "AboutInfo.h"
#include "DialogParts.h"
#include "PanelLook.h"

#include <QEvent>
#include <QMessageBox>

QString PanelVersionText()
{
    return QStringLiteral(ZUVO_VERSION_TEXT);
}

TFrmAbout::TFrmAbout(const QString& appPath, QWidget* parent)
    : QDialog(parent), ui(SetUpForm<Ui::TFrmAbout>(this)), m_title(ui->Label1), m_facts(ui->Memo1)
{
    m_title->setText(PanelTitle());
    m_title->setAccessibleName(PanelTitle());
    QFont titleFont = KaiFont();
    // The Kai font enlarged from 15 to 29 pixels for the title.
    titleFont.setPixelSize(29);
    m_title->setFont(titleFont);
    m_title->installEventFilter(this);

    QString error;
    const QStringList lines = AboutLines(PanelVersionText(), GetHostNameAndIP(), MeasureCpuMHz(),
                                         PhysicalMemoryMiB(), appPath, &error);
    m_facts->setPlainText(lines.join(QLatin1Char('\n')));
    // The facts are shown even when AboutLines reports an error; the warning comes after them.
    if (!error.isEmpty())
        QMessageBox::warning(this, QStringLiteral("信息"), error);
}

TFrmAbout::~TFrmAbout() = default;

bool TFrmAbout::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_title && event->type() == QEvent::MouseButtonRelease) {
        QMessageBox::aboutQt(this, PanelTitle());
        // The release is consumed, so the label does no further handling of it.
        return true;
    }
    return QDialog::eventFilter(watched, event);
}
