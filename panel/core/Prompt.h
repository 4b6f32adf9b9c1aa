#pragma once
// How the panel's operations talk to the user: an information message and an OK/Cancel question. The
// tray program shows message boxes titled "信息", zuvoctl writes to standard error, tests record.

#include <QString>

class TPrompt
{
public:
    virtual ~TPrompt() = default;
    virtual void Info(const QString& text) = 0;
    // True for OK, false for Cancel.
    virtual bool Confirm(const QString& text) = 0;
};

// Thrown by ShowInfo with the end-action flag: the user action that showed the message ends here. The
// one dispatcher of each front end catches it and shows nothing more.
struct TActionEnded
{
};

// Shows `text`; with `endAction` the current user action then ends (throws TActionEnded).
void ShowInfo(TPrompt& prompt, const QString& text, bool endAction = false);
// Asks `text` with OK and Cancel; true for OK.
bool AskConfirm(TPrompt& prompt, const QString& text);

// Runs one user action: a TActionEnded thrown inside it ends the action quietly. False when it ended so.
template <typename F> bool RunAction(F&& action)
{
    try {
        action();
        return true;
    } catch (const TActionEnded&) {
        return false;
    }
}
