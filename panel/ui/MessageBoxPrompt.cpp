#include "MessageBoxPrompt.h"

#include <QLabel>
#include <QMessageBox>
#include <QRegularExpression>

#include <algorithm>

namespace {

const QString title = QStringLiteral("信息");

// A run of Latin letters, digits and their punctuation, such as "SendSms，GetSms,SendMms,GetMms" holds
// after its full-width comma: a line may break only around it. The box's text gets at least the width of
// the longest one, so that no line breaks inside a word (up to a width that still fits a screen).
void keepWordsWhole(QMessageBox& box)
{
    auto* label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
    if (!label)
        return;
    static const QRegularExpression run(QStringLiteral("[\\x{21}-\\x{7e}]+"));
    int widest = 0;
    for (auto it = run.globalMatch(box.text()); it.hasNext();)
        widest = std::max(widest, label->fontMetrics().horizontalAdvance(it.next().captured()));
    label->setMinimumWidth(std::min(widest + label->fontMetrics().averageCharWidth(), 640));
}

} // namespace

void TMessageBoxPrompt::Info(const QString& text)
{
    QMessageBox box(QMessageBox::Information, title, text, QMessageBox::Ok, m_owner);
    box.setAccessibleName(title);
    keepWordsWhole(box);
    box.exec();
}

bool TMessageBoxPrompt::Confirm(const QString& text)
{
    QMessageBox box(QMessageBox::Question, title, text, QMessageBox::Ok | QMessageBox::Cancel, m_owner);
    box.setAccessibleName(title);
    box.setDefaultButton(QMessageBox::Ok);
    keepWordsWhole(box);
    return box.exec() == QMessageBox::Ok;
}
