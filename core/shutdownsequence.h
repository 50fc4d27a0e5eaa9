#pragma once

#include <QString>

#include <optional>

class Browser;

// What shutdown does once the tray icon is gone, and when: `WB1`'s page
// unloads (the console's unload handler tells the server the agent leaves),
// `wb2` requests the logout page, and the program ends. Each step has its own
// bound, so a page that is slow to unload delays the logout but never
// swallows it. Times are milliseconds on one steady clock, given by the caller.
class ShutdownSequence
{
public:
    // The page's own unload normally takes a few milliseconds.
    static constexpr qint64 UnloadBoundMs = 1000;
    // The page's last requests (the agent's state 0, sent while it unloads)
    // are still in flight when the unload completes; the logout must not
    // overtake them.
    static constexpr qint64 UnloadGraceMs = 400;
    // The logout request may take this long before the program ends anyway.
    static constexpr qint64 LogoutBoundMs = 2000;

    ShutdownSequence(Browser &wb1, Browser &wb2);

    // The logout page of `baseUrl`, or empty when no request can go there
    // (nothing configured, or an address that does not parse as http(s)).
    static QString logoutAddress(const QString &baseUrl);

    // Unloads `WB1`'s page; without a logout address the sequence is
    // finished at once: there is no server to tell.
    void start(const QString &baseUrl, qint64 now);
    // `WB1` has loaded the blank page that replaced the server's.
    void unloadEnded(qint64 now);
    // `wb2`'s logout load has ended, well or not.
    void logoutEnded();
    // Called when the time of nextDeadline() has come.
    void advance(qint64 now);

    bool finished() const { return m_stage == Stage::Finished; }
    // When advance() is due; empty while nothing waits on the clock.
    std::optional<qint64> nextDeadline() const;

private:
    enum class Stage { Idle, Unloading, Grace, LoggingOut, Finished };

    void sendLogout(qint64 now);

    Browser &m_wb1;
    Browser &m_wb2;
    QString m_logoutAddress;
    Stage m_stage = Stage::Idle;
    qint64 m_deadline = 0;
};
