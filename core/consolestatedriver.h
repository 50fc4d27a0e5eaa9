#pragma once

#include "browser/browser.h"
#include "shell/away/consolestate.h"

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>

// The console's state control in `WB1`, as the agent uses it: the status
// box "Sta" tells the state, a click on an entry of the menu "sta_menu"
// runs the console's own handler, which sends the command to the server.
// The handler also fades the menu out, and the console refuses any entry
// while a fade runs (with an alert box): a second click waits for the
// first one's fade to end, as the agent's own hand would.
class ConsoleStateDriver : public ConsoleStateControl
{
public:
    // Longer than the console's longest fade (seven steps of 50 ms).
    static constexpr int FadeMs = 450;

    explicit ConsoleStateDriver(Browser &wb1, QObject *context = nullptr);

    void read(Done done) override;
    void choose(ConsoleState state, Done done) override;

    // What the status box's text means; anything else is no console.
    static ConsoleState stateFromText(const QString &text);
    // The menu entry that chooses `state`.
    static QString entryText(ConsoleState state);

private:
    void click(const QString &entry, Done done);

    Browser &m_wb1;
    QPointer<QObject> m_context;
    QElapsedTimer m_sinceClick;
};
