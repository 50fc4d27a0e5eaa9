/*
 * Keeps entries in one array behind a mutex; readers get a copy that later changes leave alone.
 */
#include "requestlog.h"

using Lock = std::lock_guard<std::mutex>;

void RequestLog::append(const QJsonObject &entry)
{
    Lock lock(m_mutex);
    m_entries.append(entry);
}

QJsonArray RequestLog::entries() const
{
    Lock lock(m_mutex);
    return m_entries;
}

void RequestLog::clear()
{
    Lock lock(m_mutex);
    m_entries = QJsonArray();
}
