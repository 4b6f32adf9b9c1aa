/*
 * Thin helpers over TPrompt; ShowInfo throws TActionEnded after its message when asked.
 */
#include "Prompt.h"

void ShowInfo(TPrompt& prompt, const QString& text, bool endAction)
{
    prompt.Info(text);
    if (endAction)
        throw TActionEnded{};
}

bool AskConfirm(TPrompt& prompt, const QString& text)
{
    return prompt.Confirm(text);
}
