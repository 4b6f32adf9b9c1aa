#pragma once
// Small helpers of the panel's windows: a form set up on its dialog, labels whose text a screen reader
// reads as it changes, and the tab stop of a group of exclusive buttons.

#include <QString>

#include <initializer_list>
#include <memory>

class QAbstractButton;
class QLabel;

// The Designer form `Form` set up on `widget`: its controls created, named and laid out. A dialog keeps
// the form and takes its controls from it in its member initialisers.
template <typename Form, typename Widget> std::unique_ptr<Form> SetUpForm(Widget* widget)
{
    auto form = std::make_unique<Form>();
    form->setupUi(widget);
    return form;
}

// A label whose text changes (a status, a count): its accessible description, set in its form, says what
// it is; its accessible name is what it shows, so that a screen reader reads the text and not a fixed word.
void SetLiveText(QLabel* label, const QString& text);

// Tab into a group of exclusive buttons lands on the selected one (the arrow keys move within the group);
// with none selected, on the first.
void TabToSelected(std::initializer_list<QAbstractButton*> buttons);
