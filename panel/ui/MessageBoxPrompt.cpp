#include "MessageBoxPrompt.h"

#include <QMessageBox>

namespace {

const QString title = QStringLiteral("信息");

} // namespace

void TMessageBoxPrompt::Info(const QString& text)
{
    QMessageBox box(QMessageBox::Information, title, text, QMessageBox::Ok, m_owner);
    box.setAccessibleName(title);
    box.exec();
}

bool TMessageBoxPrompt::Confirm(const QString& text)
{
    QMessageBox box(QMessageBox::Question, title, text, QMessageBox::Ok | QMessageBox::Cancel, m_owner);
    box.setAccessibleName(title);
    box.setDefaultButton(QMessageBox::Ok);
    return box.exec() == QMessageBox::Ok;
}
