#pragma once

#include "shell/productnames.h"

#include <QString>

// The client's message boxes, behind one interface so tests can answer them.
class Dialogs
{
public:
    enum class Icon { None, Information, Exclamation };

    virtual ~Dialogs() = default;
    // A message with an OK button; returns once it is closed. A box that
    // names no caption has the product's short name.
    virtual void inform(const QString &text, const QString &caption = ProductNames::ShortName,
                        Icon icon = Icon::None) = 0;
    // A Yes/No question with the exclamation icon; true for Yes.
    virtual bool askYesNo(const QString &text, const QString &caption) = 0;
};

// The real boxes.
class MessageBoxDialogs : public Dialogs
{
public:
    void inform(const QString &text, const QString &caption = ProductNames::ShortName,
                Icon icon = Icon::None) override;
    bool askYesNo(const QString &text, const QString &caption) override;
};
