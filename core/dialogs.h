#pragma once

#include "shell/productnames.h"

#include <QPointer>
#include <QString>
#include <QWidget>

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

// The real boxes. Each stands above the window it blocks: the client's window
// the agent works in, else the main window, whichever program has the focus.
class MessageBoxDialogs : public Dialogs
{
public:
    void setMainWindow(QWidget *window) { m_mainWindow = window; }
    void inform(const QString &text, const QString &caption = ProductNames::ShortName,
                Icon icon = Icon::None) override;
    bool askYesNo(const QString &text, const QString &caption) override;

private:
    QWidget *parentWindow() const;
    QPointer<QWidget> m_mainWindow;
};
