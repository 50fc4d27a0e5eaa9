#include "sessiontable.h"

using Lock = std::lock_guard<std::mutex>;

QString SessionTable::create(const QString &agent)
{
    Lock lock(m_mutex);
    QString id;
    do {
        id = QStringLiteral("%1%2").arg(m_random(), 16, 16, QLatin1Char('0')).arg(m_random(), 16, 16, QLatin1Char('0'));
    } while (m_agents.contains(id));
    m_agents.insert(id, agent);
    return id;
}

QString SessionTable::agentOf(const QString &sessionId) const
{
    Lock lock(m_mutex);
    return m_agents.value(sessionId);
}

void SessionTable::end(const QString &sessionId)
{
    Lock lock(m_mutex);
    m_agents.remove(sessionId);
}

void SessionTable::endAll()
{
    Lock lock(m_mutex);
    m_agents.clear();
}

int SessionTable::count() const
{
    Lock lock(m_mutex);
    return int(m_agents.size());
}
