/*
 * Puts a date-time editor and three buttons in one row. An invalid value is stored as the editor's
 * minimum, which shows blank, and Value turns that minimum back into an invalid time.
 */
#include "TBoundEdit.h"

#include <QDateTimeEdit>
#include <QHBoxLayout>
#include <QPushButton>

TBoundEdit::TBoundEdit(QWidget* parent) : QWidget(parent)
{
    m_editor = new QDateTimeEdit;
    m_editor->setDisplayFormat(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    m_editor->setCalendarPopup(true);
    // The minimum stands for "cleared": it shows as an empty editor.
    m_editor->setMinimumDateTime(QDateTime(QDate(1900, 1, 1), QTime(0, 0)));
    m_editor->setSpecialValueText(QStringLiteral(" "));
    // The editor is found by the bound's name: "D1" holds "D1Edit".
    connect(this, &QObject::objectNameChanged, m_editor,
            [this](const QString& name) { m_editor->setObjectName(name + QStringLiteral("Edit")); });
    m_clearButton = new QPushButton(QStringLiteral("清除"));
    m_clearButton->setObjectName(QStringLiteral("clear"));
    m_nowButton = new QPushButton(QStringLiteral("现在"));
    m_nowButton->setObjectName(QStringLiteral("now"));
    m_todayButton = new QPushButton(QStringLiteral("今天"));
    m_todayButton->setObjectName(QStringLiteral("today"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(2);
    row->addWidget(m_editor);
    for (QPushButton* b : {m_clearButton, m_nowButton, m_todayButton}) {
        // Not auto-default, so a focused button does not become the dialog's default button for
        // Enter.
        b->setAutoDefault(false);
        b->setMaximumWidth(44);
        row->addWidget(b);
    }
    connect(m_clearButton, &QPushButton::clicked, this, [this] { Clear(); });
    connect(m_nowButton, &QPushButton::clicked, this, [this] { SetValue(QDateTime::currentDateTime()); });
    // Today at midnight, not the current time as the now button gives.
    connect(m_todayButton, &QPushButton::clicked, this,
            [this] { SetValue(QDateTime(QDate::currentDate(), QTime(0, 0))); });
    // Starts cleared, as an open bound.
    Clear();
}

QDateTime TBoundEdit::Value() const
{
    // The minimum decodes as cleared, so a bound really set to 1900-01-01 00:00 also reads as
    // invalid.
    return m_editor->dateTime() == m_editor->minimumDateTime() ? QDateTime() : m_editor->dateTime();
}

void TBoundEdit::SetValue(const QDateTime& value)
{
    // Any invalid time, such as the default QDateTime that Clear passes, maps to the minimum.
    m_editor->setDateTime(value.isValid() ? value : m_editor->minimumDateTime());
}

QString TBoundEdit::BoundName() const
{
    return m_editor->accessibleName();
}

void TBoundEdit::setBoundName(const QString& name)
{
    m_editor->setAccessibleName(name);
    // Each button is named from the bound: with "实际提交时间 从", the clear button reads "实际提交时间 从 清除".
    for (QPushButton* b : {m_clearButton, m_nowButton, m_todayButton})
        b->setAccessibleName(name + QLatin1Char(' ') + b->text());
}
