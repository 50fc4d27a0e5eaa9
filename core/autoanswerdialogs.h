#pragma once

#include "core/dialogs.h"

// The boxes of the client's test build (quva-client-test), for tests that run
// the client as a process: with QUVA_AUTO_DIALOGS set in the environment every
// box is answered at once, "yes" or "no" as the variable says, and its text is
// written to standard error. Without it the boxes are real. The installed
// client never contains this class, so a user's environment cannot make it
// answer a question or hide a message.
class AutoAnswerDialogs : public MessageBoxDialogs
{
public:
    void inform(const QString &text, const QString &caption = ProductNames::ShortName,
                Icon icon = Icon::None) override;
    bool askYesNo(const QString &text, const QString &caption) override;
};
