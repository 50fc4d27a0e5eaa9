#ifndef SESSIONTABLE_H
#define SESSIONTABLE_H

#include <QHash>
#include <QString>
#include <mutex>
#include <random>

// Browser sessions of logged-in agents, keyed by the session cookie's value.
// In memory, so a restart of the server ends them all, unless they are kept
// in a store file (as a server with a session store outside its process).
class SessionTable
{
public:
    // Reads the sessions a store file holds and keeps it up to date from now
    // on; false when an existing file cannot be read.
    bool keepIn(const QString &storePath);

    QString create(const QString &agent); // returns the new session id
    QString agentOf(const QString &sessionId) const; // "" for an unknown session
    void end(const QString &sessionId);
    void endAll(); // as after a restart of the server or an expiry
    int count() const;

private:
    void save() const; // with the mutex held

    mutable std::mutex m_mutex;
    QHash<QString, QString> m_agents;
    QString m_storePath;
    std::mt19937_64 m_random{std::random_device{}()};
};

#endif
