#ifndef DEMOSTATE_H
#define DEMOSTATE_H

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <mutex>
#include <optional>

// A chat room as the agents' room list shows it.
struct Room
{
    QString id;
    QString created;  // "YYYY-MM-DD HH:MM:SS"
    QString ip;
    QString ipNote;   // "&nbsp" when there is none
    QString askedFor; // "_none" for any agent
    QStringList guests;
    QStringList agents;
    qint64 takenAtMs = -1; // when the first agent entered (demo traffic ends the chat later)
};

// A visitor of the operator's web site.
struct Visitor
{
    QString ip;
    QString label;
    QString ipClass;
    QString ipInfo;
    QString visits;
    QString page;
    QString state = QStringLiteral("0"); // invitation state 0..3
    QString inviteText;                  // as the visitor sees it ("[IP]" replaced)
    qint64 invitedAtMs = -1;
};

// The web system's live data: rooms, visitors and the agent's state. Shared by
// the HTTP worker threads and the demo traffic, so every member locks.
class DemoState
{
public:
    enum class ListPage { Rooms, Visitors };

    QString roomListAnswer() const;
    QString visitorListAnswer() const;

    // A non-empty raw answer replaces the formatted one for that page.
    void setRawAnswer(ListPage page, const QString &text);

    bool setAgentState(int state); // false for a state the system does not know
    std::optional<int> agentState() const;

    bool closeRoom(const QString &roomId);
    bool removeAgentFromRoom(const QString &roomId, const QString &agent);
    bool enterRoom(const QString &roomId, const QString &agent, qint64 nowMs);
    bool inviteVisitor(const QString &ip, const QString &state, const QString &text, qint64 nowMs);
    std::optional<Room> room(const QString &roomId) const;
    std::optional<Visitor> visitor(const QString &ip) const;

    // Replaces rooms and/or visitors from the control interface's JSON; returns
    // an error text, empty on success.
    QString applyStateJson(const QJsonObject &state);
    QJsonObject stateJson() const;

    // Used by the demo traffic.
    QList<Room> rooms() const;
    QList<Visitor> visitors() const;
    void addRoom(const Room &room);
    void addVisitor(const Visitor &visitor);
    void removeVisitor(const QString &ip);
    void setVisitorState(const QString &ip, const QString &state);
    QString nextRoomId();

    static QString formatRoom(const Room &room);
    static QString formatVisitor(const Visitor &visitor);

private:
    QList<Room>::iterator findRoom(const QString &roomId);

    mutable std::mutex m_mutex;
    QList<Room> m_rooms;
    QList<Visitor> m_visitors;
    QString m_rawRooms;
    QString m_rawVisitors;
    std::optional<int> m_agentState;
    int m_lastRoomId = 2000; // apart from agent numbers (1001...), so the two are not confused
};

#endif
