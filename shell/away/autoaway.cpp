/*
 * Turns lock and idle changes into asynchronous reads and choices on the console. The setters
 * store their input and call update(), which compares the wanted reason with m_setAway and starts
 * at most one read-then-choose chain, marked by m_busy. A chain ends in finished(), which clears
 * the mark and looks again if input changed meanwhile.
 */
#include "shell/away/autoaway.h"

#include "shell/away/awaylog.h"

AutoAway::AutoAway(ConsoleStateControl &console, std::function<void(const QString &)> tell)
    : m_console(console),
      m_tell(std::move(tell))
{
}

void AutoAway::setChoices(const Choices &choices)
{
    m_choices = choices;
    update();
}

void AutoAway::setLocked(bool locked)
{
    m_locked = locked;
    update();
}

void AutoAway::setIdle(bool idle)
{
    m_idle = idle;
    update();
}

void AutoAway::consoleSaid(bool agentAway)
{
    // The console runs its cycles again: the agent chose a state himself,
    // and that is what stays when he returns.
    if (!agentAway && m_setAway && !m_busy) {
        qCInfo(lcAway) << "the agent changed the state himself";
        m_setAway = false;
    }
}

AutoAway::Reason AutoAway::wantedReason() const
{
    // Lock is tested first: a desktop both locked and idle reports Locked, and its text names no
    // minutes.
    if (m_choices.onLock && m_locked)
        return Reason::Locked;
    if (m_choices.whenIdle && m_idle)
        return Reason::Idle;
    return Reason::None;
}

QString AutoAway::awayText(Reason reason, int idleMinutes)
{
    if (reason == Reason::Idle)
        return QStringLiteral("已自动设为离开(空闲%1分钟)").arg(idleMinutes);
    return QStringLiteral("已自动设为离开(屏幕锁定)");
}

QString AutoAway::backText(ConsoleState state)
{
    return state == ConsoleState::Full ? QStringLiteral("已恢复为满员") : QStringLiteral("已恢复为上线");
}

void AutoAway::finished()
{
    m_busy = false;
    // The flag is cleared before update(), because the chain started there may need to set it
    // again. Several changes during one chain lead to a single new look.
    if (std::exchange(m_again, false))
        update();
}

void AutoAway::update()
{
    if (m_busy) {
        m_again = true;
        return;
    }
    const Reason reason = wantedReason();
    if (reason != Reason::None && !m_setAway) {
        m_busy = true;
        // The answer comes later, so wantedReason() is asked again in it: a screen unlocked during
        // the read leaves the state alone.
        m_console.read([this, reason](ConsoleState shown) {
            // Away already (the agent's own choice) or no console: nothing
            // to set, and nothing to put back later.
            if ((shown != ConsoleState::Online && shown != ConsoleState::Full) || wantedReason() == Reason::None)
                return finished();
            m_console.choose(ConsoleState::Away, [this, shown, reason](ConsoleState after) {
                // Only a confirmed Away is recorded. Otherwise m_setAway stays false, and a later
                // update() can try again.
                if (after == ConsoleState::Away) {
                    m_setAway = true;
                    m_before = shown;
                    qCInfo(lcAway) << "set away:" << (reason == Reason::Locked ? "screen locked" : "idle");
                    m_tell(awayText(reason, m_choices.idleMinutes));
                }
                finished();
            });
        });
        return;
    }
    if (reason == Reason::None && m_setAway) {
        m_busy = true;
        // Cleared before the read, so a restore is attempted once. If the screen locks again
        // meanwhile, finished() runs update(), which can set away afresh.
        m_setAway = false;
        m_console.read([this](ConsoleState shown) {
            // The agent chose a state himself meanwhile (or the page is
            // another console now): his choice stays.
            if (shown != ConsoleState::Away) {
                qCInfo(lcAway) << "back, but the state was changed meanwhile: kept";
                return finished();
            }
            const ConsoleState before = m_before;
            m_console.choose(before, [this, before](ConsoleState after) {
                if (after == before) {
                    qCInfo(lcAway) << "back: the earlier state restored";
                    m_tell(backText(before));
                }
                finished();
            });
        });
    }
}
