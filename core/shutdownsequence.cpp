/*
 * Runs the shutdown as a small state machine that owns no timer: the caller passes in the time,
 * reports load ends and calls advance() when nextDeadline() is due. One deadline field serves
 * whichever stage is current. With prompt calls the whole run stays within 1000 + 400 + 2000 =
 * 3400 ms.
 */
#include "core/shutdownsequence.h"

#include "browser/browser.h"
#include "browser/pages/serverpages.h"

#include <QUrl>

ShutdownSequence::ShutdownSequence(Browser &wb1, Browser &wb2)
    : m_wb1(wb1), m_wb2(wb2)
{
}

QString ShutdownSequence::logoutAddress(const QString &baseUrl)
{
    const QString address = baseUrl + ServerPages::LogoutPage;
    const QUrl url(address, QUrl::TolerantMode);
    const bool web = url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https");
    if (!url.isValid() || !web || url.host().isEmpty())
        return QString();
    return address;
}

void ShutdownSequence::start(const QString &baseUrl, qint64 now)
{
    // Only the first call counts; a finished sequence cannot be started again.
    if (m_stage != Stage::Idle)
        return;
    m_logoutAddress = logoutAddress(baseUrl);
    if (m_logoutAddress.isEmpty()) {
        m_stage = Stage::Finished;
        return;
    }
    // Stage and deadline are set before navigating, so an unloadEnded() that arrives during the
    // call is accepted.
    m_stage = Stage::Unloading;
    m_deadline = now + UnloadBoundMs;
    m_wb1.navigate(QStringLiteral("about:blank"));
}

void ShutdownSequence::unloadEnded(qint64 now)
{
    if (m_stage != Stage::Unloading)
        return;
    m_stage = Stage::Grace;
    // Replaces the unload bound: started at 0 and unloaded at 30, the logout is due at 430 instead
    // of 1000.
    m_deadline = now + UnloadGraceMs;
}

void ShutdownSequence::logoutEnded()
{
    if (m_stage == Stage::LoggingOut)
        m_stage = Stage::Finished;
}

void ShutdownSequence::advance(qint64 now)
{
    // An early call changes nothing.
    if (now < m_deadline)
        return;
    switch (m_stage) {
    case Stage::Unloading:
    case Stage::Grace:
        sendLogout(now);
        return;
    case Stage::LoggingOut:
        m_stage = Stage::Finished;
        return;
    case Stage::Idle:
    case Stage::Finished:
        return;
    }
}

std::optional<qint64> ShutdownSequence::nextDeadline() const
{
    if (m_stage == Stage::Idle || m_stage == Stage::Finished)
        return std::nullopt;
    return m_deadline;
}

void ShutdownSequence::sendLogout(qint64 now)
{
    // The request carries the session that `WB1` logged in with; whatever
    // the server answers, the program ends.
    m_stage = Stage::LoggingOut;
    m_deadline = now + LogoutBoundMs;
    m_wb2.navigate(m_logoutAddress);
}
