#pragma once

// Dialogs for tests: records every box and answers questions from a list
// (Yes when the list is empty). An optional hook runs while a box is "open",
// to model events that arrive during a modal box.

#include "core/dialogs.h"

#include <QList>
#include <QStringList>
#include <functional>

class ScriptedDialogs : public Dialogs
{
public:
    struct Box { QString kind, text, caption; Icon icon; };
    QList<Box> boxes;
    QList<bool> answers;
    std::function<void(const Box &)> whileOpen;

    void inform(const QString &text, const QString &caption, Icon icon) override
    {
        record({QStringLiteral("inform"), text, caption, icon});
    }

    bool askYesNo(const QString &text, const QString &caption) override
    {
        record({QStringLiteral("ask"), text, caption, Icon::Exclamation});
        return answers.isEmpty() ? true : answers.takeFirst();
    }

    QStringList texts() const
    {
        QStringList all;
        for (const Box &box : boxes)
            all << box.text;
        return all;
    }

private:
    void record(const Box &box)
    {
        boxes << box;
        if (whileOpen)
            whileOpen(box);
    }
};
