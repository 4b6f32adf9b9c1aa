#include "DialogParts.h"

#include <QHBoxLayout>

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

QBoxLayout* DialogButtons(QPushButton* defaultButton, QPushButton* closeButton)
{
    defaultButton->setDefault(true);
    auto* row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(defaultButton);
    row->addWidget(closeButton);
    return row;
}
