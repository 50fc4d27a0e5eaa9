#pragma once

#include "browser/browser.h"
#include "shell/away/consolestate.h"

// The console's state control in `WB1`, as the agent uses it: the status
// box "Sta" tells the state, a click on an entry of the menu "sta_menu"
// runs the console's own handler, which sends the command to the server.
class ConsoleStateDriver : public ConsoleStateControl
{
public:
    explicit ConsoleStateDriver(Browser &wb1);

    void read(Done done) override;
    void choose(ConsoleState state, Done done) override;

    // What the status box's text means; anything else is no console.
    static ConsoleState stateFromText(const QString &text);
    // The menu entry that chooses `state`.
    static QString entryText(ConsoleState state);

private:
    Browser &m_wb1;
};
