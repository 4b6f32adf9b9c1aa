#pragma once
// Small helpers of the panel's dialogs: controls named for tests and screen readers, labelled rows, and
// the row of dialog buttons.

#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QString>

#include <initializer_list>

class QAbstractButton;
class QBoxLayout;
class QLabel;
class QHBoxLayout;
class QDialog;

// `widget` with its object name (the name tests find it by) and its accessible name (what a screen
// reader says).
template <typename W> W* Named(W* widget, const char* objectName, const QString& accessibleName)
{
    widget->setObjectName(QLatin1String(objectName));
    widget->setAccessibleName(accessibleName);
    return widget;
}

// A label whose text changes (a status, a count): `description` says what it is, its accessible name is
// what it shows, so that a screen reader reads the text and not a fixed word.
void SetLiveLabel(QLabel* label, const QString& description);
void SetLiveText(QLabel* label, const QString& text);

// Tab into a group of exclusive buttons lands on the selected one (the arrow keys move within the group);
// with none selected, on the first.
void TabToSelected(std::initializer_list<QAbstractButton*> buttons);

// A dialog's caption, also its accessible name, without the context-help button of the title bar.
void SetUpDialog(QDialog* dialog, const QString& caption);

// A line edit in `form` behind its label, named by the label; `masked` shows "*" for each character.
QLineEdit* LabelledEdit(QFormLayout* form, const char* objectName, const QString& label, bool masked = false);

// A push button named by its caption that is not the default button.
QPushButton* PlainButton(const char* objectName, const QString& caption);

// A row of `widgets` from the left, the room left over at its end.
QHBoxLayout* LeftRow(std::initializer_list<QWidget*> widgets);
// The dialog's default button and its close button, right-aligned.
QBoxLayout* DialogButtons(QPushButton* defaultButton, QPushButton* closeButton);
// A dialog of one form above its two buttons, sized to its contents.
void LayOutFormDialog(QDialog* dialog, QFormLayout* form, QPushButton* defaultButton,
                      QPushButton* closeButton);
