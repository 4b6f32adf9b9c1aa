/*
 * Two widget helpers: one keeps a label's accessible name in step with its shown text, the other
 * sets the tab focus of a button group from its checked state.
 */
#include "DialogParts.h"

#include <QAbstractButton>
#include <QLabel>
#include <QList>

#include <algorithm>

void SetLiveText(QLabel* label, const QString& text)
{
    label->setText(text);
    // Empty text falls back to the label's description, so the name a reader hears is never blank.
    label->setAccessibleName(text.isEmpty() ? label->accessibleDescription() : text);
}

void TabToSelected(std::initializer_list<QAbstractButton*> buttons)
{
    const QList<QAbstractButton*> group(buttons);
    const auto follow = [group] {
        const bool anySelected =
            std::any_of(group.begin(), group.end(), [](const QAbstractButton* b) { return b->isChecked(); });
        for (QAbstractButton* b : group)
            b->setFocusPolicy(!anySelected || b->isChecked() ? Qt::StrongFocus : Qt::ClickFocus);
    };
    for (QAbstractButton* b : group)
        QObject::connect(b, &QAbstractButton::toggled, b, follow);
    follow();
}
