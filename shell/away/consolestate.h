#pragma once

#include <functional>

// The agent's state as the console's status box shows it.
enum class ConsoleState {
    None,     // no console in the page (or it could not be read)
    Online,   // "在线"
    Away,     // "离开"
    Full,     // "满员"
};

// The console's own state control, used the way the agent uses it: what it
// shows, and a click on one of its entries (so the server gets the same
// command as from the agent). Answers from the event loop.
class ConsoleStateControl
{
public:
    using Done = std::function<void(ConsoleState)>;
    virtual ~ConsoleStateControl() = default;
    virtual void read(Done done) = 0;
    // Chooses the entry for `state` and answers what the box shows after it.
    virtual void choose(ConsoleState state, Done done) = 0;
};
