#pragma once
// The panel's messages as message boxes titled "信息": an information box with OK, a question with OK
// and Cancel.

#include "Prompt.h"

class QWidget;

class TMessageBoxPrompt : public TPrompt
{
public:
    explicit TMessageBoxPrompt(QWidget* owner = nullptr) : m_owner(owner) {}

    void Info(const QString& text) override;
    bool Confirm(const QString& text) override;

private:
    QWidget* m_owner;
};
