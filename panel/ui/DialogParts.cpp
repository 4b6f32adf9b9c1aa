#include "DialogParts.h"

#include <QAbstractButton>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QList>
#include <QVBoxLayout>

#include <algorithm>

void SetLiveLabel(QLabel* label, const QString& description)
{
    label->setAccessibleDescription(description);
    SetLiveText(label, label->text());
}

void SetLiveText(QLabel* label, const QString& text)
{
    label->setText(text);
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

void SetUpDialog(QDialog* dialog, const QString& caption)
{
    dialog->setWindowTitle(caption);
    dialog->setAccessibleName(caption);
    dialog->setWindowFlags(dialog->windowFlags() & ~Qt::WindowContextHelpButtonHint);
}

QLineEdit* LabelledEdit(QFormLayout* form, const char* objectName, const QString& label, bool masked)
{
    auto* edit = Named(new QLineEdit, objectName, label);
    if (masked)
        edit->setEchoMode(QLineEdit::Password);
    form->addRow(label, edit);
    return edit;
}

QPushButton* PlainButton(const char* objectName, const QString& caption)
{
    auto* button = Named(new QPushButton(caption), objectName, caption);
    button->setAutoDefault(false);
    return button;
}

QHBoxLayout* LeftRow(std::initializer_list<QWidget*> widgets)
{
    auto* row = new QHBoxLayout;
    for (QWidget* w : widgets)
        row->addWidget(w);
    row->addStretch();
    return row;
}

QBoxLayout* DialogButtons(QPushButton* defaultButton, QPushButton* closeButton)
{
    defaultButton->setDefault(true);
    auto* row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(defaultButton);
    row->addWidget(closeButton);
    return row;
}

void LayOutFormDialog(QDialog* dialog, QFormLayout* form, QPushButton* defaultButton,
                      QPushButton* closeButton)
{
    auto* layout = new QVBoxLayout(dialog);
    layout->addLayout(form);
    layout->addLayout(DialogButtons(defaultButton, closeButton));
    layout->setSizeConstraint(QLayout::SetFixedSize);
}
