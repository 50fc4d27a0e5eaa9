#pragma once

#include <QString>

// The client's message boxes, behind one interface so tests can answer them.
class Dialogs
{
public:
    enum class Icon { None, Information, Exclamation };

    // Caption of every message box that names none.
    static QString applicationCaption() { return QStringLiteral("Quva在线客服"); }

    virtual ~Dialogs() = default;
    // A message with an OK button; returns once it is closed.
    virtual void inform(const QString &text, const QString &caption = applicationCaption(),
                        Icon icon = Icon::None) = 0;
    // A Yes/No question with the exclamation icon; true for Yes.
    virtual bool askYesNo(const QString &text, const QString &caption) = 0;
};

// The real boxes.
class MessageBoxDialogs : public Dialogs
{
public:
    void inform(const QString &text, const QString &caption = applicationCaption(),
                Icon icon = Icon::None) override;
    bool askYesNo(const QString &text, const QString &caption) override;
};
