#ifndef SESSIONTABLE_H
#define SESSIONTABLE_H

#include <QHash>
#include <QString>
#include <mutex>
#include <random>

// Browser sessions of logged-in agents, keyed by the session cookie's value.
class SessionTable
{
public:
    QString create(const QString &agent); // returns the new session id
    QString agentOf(const QString &sessionId) const; // "" for an unknown session
    void end(const QString &sessionId);
    void endAll(); // as after a restart of the server or an expiry
    int count() const;

private:
    mutable std::mutex m_mutex;
    QHash<QString, QString> m_agents;
    std::mt19937_64 m_random{std::random_device{}()};
};

#endif
