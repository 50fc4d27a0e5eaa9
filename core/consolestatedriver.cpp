/*
 * Reads and sets the agent's state through batches run on the page, and hands each result to the
 * caller's `done`. A read turns the status box's text into a state. A choice turns the state into
 * a menu text, clicks it now or when the last fade is over, and reads the box again in the same
 * batch. Both give None when the batch fails.
 */
#include "core/consolestatedriver.h"

#include <QTimer>

ConsoleStateDriver::ConsoleStateDriver(Browser &wb1, QObject *context)
    : m_wb1(wb1),
      m_context(context)
{
}

ConsoleState ConsoleStateDriver::stateFromText(const QString &text)
{
    if (text.contains(QStringLiteral("离开")))
        return ConsoleState::Away;
    if (text.contains(QStringLiteral("满员")))
        return ConsoleState::Full;
    if (text.contains(QStringLiteral("在线")))
        return ConsoleState::Online;
    return ConsoleState::None;
}

QString ConsoleStateDriver::entryText(ConsoleState state)
{
    switch (state) {
    case ConsoleState::Online: return QStringLiteral("上线");
    case ConsoleState::Away: return QStringLiteral("离开");
    case ConsoleState::Full: return QStringLiteral("满员");
    case ConsoleState::None: break;
    }
    return QString();
}

void ConsoleStateDriver::read(Done done)
{
    // The console's own marker says its script runs there.
    m_wb1.run(DomBatch().inDocument(m_wb1.currentAddress()).exists(QStringLiteral("checkJS")).text(QStringLiteral("Sta")),
              [done](const DomResult &result) {
                  // Result 0 belongs to the inDocument step, so the marker is flag 1 and the box's
                  // text is 2.
                  done(result.ok() && result.flag(1) ? stateFromText(result.text(2)) : ConsoleState::None);
              });
}

void ConsoleStateDriver::choose(ConsoleState state, Done done)
{
    const QString entry = entryText(state);
    if (entry.isEmpty())
        return done(ConsoleState::None);
    // Before the first click the timer is invalid and nothing waits; 100 ms after a click, 450 -
    // 100 leaves 350 ms.
    const qint64 wait = m_sinceClick.isValid() ? FadeMs - m_sinceClick.elapsed() : 0;
    if (wait <= 0)
        return click(entry, done);
    const auto later = [this, entry, done] { click(entry, done); };
    // The delayed call uses `this`; a context destroyed before the timer fires cancels it.
    if (m_context)
        QTimer::singleShot(int(wait), m_context, later);
    else
        QTimer::singleShot(int(wait), later);
}

void ConsoleStateDriver::click(const QString &entry, Done done)
{
    m_sinceClick.start();
    m_wb1.run(DomBatch()
                  .inDocument(m_wb1.currentAddress())
                  .clickText(QStringLiteral("sta_menu"), entry)
                  .text(QStringLiteral("Sta")),
              [done](const DomResult &result) {
                  done(result.ok() ? stateFromText(result.text(2)) : ConsoleState::None);
              });
}
