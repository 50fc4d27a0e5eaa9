/*
 * Maps session ids to agents in a hash behind one mutex, which each public method holds for its
 * whole run. Creating or ending sessions rewrites the store file under that same lock, once keepIn
 * has set its path. Loading adds the file's sessions to those already in memory.
 */
#include "sessiontable.h"
#include "demolog.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

using Lock = std::lock_guard<std::mutex>;

bool SessionTable::keepIn(const QString &storePath)
{
    Lock lock(m_mutex);
    m_storePath = storePath;
    QFile file(storePath);
    // A missing file is a normal first start: the path is already set, so the first save creates
    // it.
    if (!file.exists())
        return true;
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll());
    if (!document.isObject())
        return false;
    const QJsonObject sessions = document.object();
    for (auto it = sessions.constBegin(); it != sessions.constEnd(); ++it)
        m_agents.insert(it.key(), it.value().toString());
    return true;
}

QString SessionTable::create(const QString &agent)
{
    Lock lock(m_mutex);
    QString id;
    do {
        // Two 64-bit draws, each zero-padded to 16 hex digits, make 32 characters; a draw of 255
        // gives 00000000000000ff.
        id = QStringLiteral("%1%2").arg(m_random(), 16, 16, QLatin1Char('0')).arg(m_random(), 16, 16, QLatin1Char('0'));
    } while (m_agents.contains(id));
    m_agents.insert(id, agent);
    save();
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
    // An unknown id removes nothing, so the file is not rewritten.
    if (m_agents.remove(sessionId))
        save();
}

void SessionTable::endAll()
{
    Lock lock(m_mutex);
    m_agents.clear();
    save();
}

int SessionTable::count() const
{
    Lock lock(m_mutex);
    return int(m_agents.size());
}

// Written whole on each change: a server killed at any moment leaves either
// the old table or the new one.
void SessionTable::save() const
{
    if (m_storePath.isEmpty())
        return;
    QJsonObject sessions;
    for (auto it = m_agents.cbegin(); it != m_agents.cend(); ++it)
        sessions.insert(it.key(), it.value());
    QSaveFile file(m_storePath);
    // A failed write is only logged: the change stays in memory and the old file remains.
    if (!file.open(QIODevice::WriteOnly) || file.write(QJsonDocument(sessions).toJson(QJsonDocument::Compact)) < 0
        || !file.commit())
        qCWarning(lcDemo) << "cannot write the session store" << m_storePath << file.errorString();
}
