#pragma once

#include "browser/downloads.h"
#include "core/dialogs.h"

// The boxes of the client's test build (quva-client-test), for tests that run
// the client as a process: with QUVA_AUTO_DIALOGS set in the environment every
// box is answered at once, "yes" or "no" as the variable says, and its text is
// written to standard error. Without it the boxes are real. The installed
// client never contains these classes, so a user's environment cannot make it
// answer a question, hide a message or skip the choice of where a file goes.
class AutoAnswerDialogs : public MessageBoxDialogs
{
public:
    void inform(const QString &text, const QString &caption = ProductNames::ShortName,
                Icon icon = Icon::None) override;
    bool askYesNo(const QString &text, const QString &caption) override;
};

// The save dialogs of the test build: with QUVA_AUTO_DIALOGS set each is
// cancelled at once and its suggestion written to standard error.
class AutoAnswerSaveDialog : public DesktopSaveDialog
{
public:
    QString chooseSavePath(QWidget *window, const QString &suggestedPath) override;
    QString chooseFolder(QWidget *window, const QString &startFolder) override;
};
