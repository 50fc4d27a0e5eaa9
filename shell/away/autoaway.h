#pragma once

#include "shell/away/consolestate.h"

#include <QString>

#include <functional>

// Sets the agent "离开" while the screen is locked or the desktop idle (as
// the agent chose), and puts back the state he had once he is back: only
// when the client itself set "离开" and he has not changed it since. The
// console is driven through its own state control; one read or click is on
// its way at a time, and what changed meanwhile is looked at after it.
class AutoAway
{
public:
    enum class Reason { None, Locked, Idle };
    struct Choices
    {
        bool onLock = true;
        bool whenIdle = false;
        int idleMinutes = 10;
    };

    // `tell` receives what the agent is told of a change the client made.
    AutoAway(ConsoleStateControl &console, std::function<void(const QString &)> tell);

    void setChoices(const Choices &choices);
    void setLocked(bool locked);
    void setIdle(bool idle);
    // What the console's end-of-cycle snapshot says of the state.
    void consoleSaid(bool agentAway);

    // The client set "离开" and it still stands as far as the client knows.
    bool clientSetAway() const { return m_setAway; }
    Reason wantedReason() const;

    static QString awayText(Reason reason, int idleMinutes);
    static QString backText(ConsoleState state);

private:
    void update();
    void finished();

    ConsoleStateControl &m_console;
    std::function<void(const QString &)> m_tell;
    Choices m_choices;
    bool m_locked = false;
    bool m_idle = false;
    bool m_setAway = false;
    ConsoleState m_before = ConsoleState::Online;
    bool m_busy = false;
    bool m_again = false;
};
