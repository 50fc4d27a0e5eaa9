#ifndef REQUESTLOG_H
#define REQUESTLOG_H

#include <QJsonArray>
#include <QJsonObject>
#include <mutex>

// Every request the web system received, in arrival order, for the control
// interface. Entries never hold a password.
class RequestLog
{
public:
    void append(const QJsonObject &entry);
    QJsonArray entries() const;
    void clear();

private:
    mutable std::mutex m_mutex;
    QJsonArray m_entries;
};

#endif
