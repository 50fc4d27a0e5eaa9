#pragma once

#include "browser/rendererrestart.h"

#include <QtGlobal>

#include <optional>

// The server sent the main page cut short, without the places the console
// goes into: a fault of the server (or of the way to it), not of the client.
// The page is loaded again with the back-off of a renderer restart; the
// agent hears of it once per run of such pages, and when they keep coming
// the client stops trying and the agent decides when to try again.
class MainPageRetry
{
public:
    struct Step
    {
        bool tellAgent = false;            // the first incomplete page since a complete one
        std::optional<qint64> reloadInMs;  // nothing: given up, the agent decides
    };

    // An incomplete main page arrived at `nowMs` (a monotonic clock).
    Step pageIncomplete(qint64 nowMs);
    // A complete main page ends the run.
    void pageComplete();
    // The agent asked for the page again: the count starts afresh.
    void agentRetries() { m_backOff.reset(); }

private:
    RendererRestartPolicy m_backOff;
    bool m_inRun = false;
};
