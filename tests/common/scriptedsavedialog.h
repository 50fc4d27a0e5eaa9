#pragma once

// A save dialog for tests: records where it was asked (the window, the
// suggested path or start folder) and answers with `answer`, or with
// `folderAnswer` when a folder is asked for (empty: the agent cancels).

#include "browser/downloads.h"

#include <QList>
#include <QPointer>
#include <QWidget>
#include <functional>

class ScriptedSaveDialog : public SaveDialog
{
public:
    struct Question { QPointer<QWidget> window; QString suggestedPath; };
    QList<Question> questions;
    QString answer;
    QList<Question> folderQuestions;
    QString folderAnswer;
    std::function<void()> whileOpen;  // runs while the dialog is "open"

    QString chooseSavePath(QWidget *window, const QString &suggestedPath) override
    {
        questions << Question{window, suggestedPath};
        if (whileOpen)
            whileOpen();
        return answer;
    }

    QString chooseFolder(QWidget *window, const QString &startFolder) override
    {
        folderQuestions << Question{window, startFolder};
        if (whileOpen)
            whileOpen();
        return folderAnswer;
    }
};
