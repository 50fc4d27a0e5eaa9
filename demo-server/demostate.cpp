/*
 * Holds the rooms, the visitors and the agent's state behind one mutex and writes the lists as the
 * delimited text the console reads. Members take the lock while they touch the data and hand out
 * copies, so a caller works on a snapshot that may be outdated by its next call. The mutex is not
 * recursive: a member that holds it must not call another one that locks. The two static
 * formatters and findRoom() do not lock and can therefore be used under it.
 */
#include "demostate.h"

#include <QJsonArray>
#include <algorithm>

using Lock = std::lock_guard<std::mutex>;

namespace {

// The console treats a short answer as an empty list, so an empty list is the
// count "0" and a full one starts with the count before the first "||".
template <typename T, typename Format>
QString listAnswer(const QList<T> &items, Format format)
{
    // Two items formatted as "a" and "b" give "2||a||b". The count is in front even when a single
    // item follows.
    QString answer = QString::number(items.size());
    for (const T &item : items)
        answer += QLatin1String("||") + format(item);
    return answer;
}

QStringList stringList(const QJsonValue &value)
{
    QStringList list;
    // Numbers are accepted beside strings, so 1001 and "1001" give the same entry. An element of
    // another kind becomes "0", and a value that is not an array gives an empty list.
    for (const QJsonValue &item : value.toArray())
        list << (item.isString() ? item.toString() : QString::number(item.toDouble()));
    return list;
}

QString text(const QJsonObject &object, const char *key, const QString &fallback = {})
{
    const QJsonValue value = object.value(QLatin1String(key));
    // The fallback stands in for a missing key and for null, booleans, arrays and objects. An
    // empty string in the JSON is kept as it is.
    if (value.isDouble())
        return QString::number(value.toDouble());
    return value.isString() ? value.toString() : fallback;
}

} // namespace

QString DemoState::formatRoom(const Room &room)
{
    // The result reads id|created|ip|note|asked|g1,g2$a1, with guests before the "$" and agents
    // after it. An empty note or askedFor is replaced because two "|" in a row would look like the
    // end of the record.
    return QStringList{room.id,
                       room.created,
                       room.ip,
                       room.ipNote.isEmpty() ? QStringLiteral("&nbsp") : room.ipNote,
                       room.askedFor.isEmpty() ? QStringLiteral("_none") : room.askedFor,
                       room.guests.join(u',') + u'$' + room.agents.join(u',')}
        .join(u'|');
}

QString DemoState::formatVisitor(const Visitor &visitor)
{
    // The "#" signs keep this field from being empty even when all four parts are.
    const QString who = QStringList{visitor.label, visitor.ipClass, visitor.ipInfo, visitor.visits}.join(u'#');
    // The unused fields must not be empty: "||" would end the record early.
    const QString unused = QStringLiteral("-");
    return QStringList{visitor.ip, who, unused, visitor.page, unused, visitor.state}.join(u'|');
}

QString DemoState::roomListAnswer() const
{
    Lock lock(m_mutex);
    // The check and the formatting share one lock, so the count in front always matches the
    // records behind it.
    return m_rawRooms.isEmpty() ? listAnswer(m_rooms, formatRoom) : m_rawRooms;
}

QString DemoState::visitorListAnswer() const
{
    Lock lock(m_mutex);
    return m_rawVisitors.isEmpty() ? listAnswer(m_visitors, formatVisitor) : m_rawVisitors;
}

void DemoState::setRawAnswer(ListPage page, const QString &text)
{
    // An empty text switches back to the formatted list; the stored rooms and visitors are not
    // touched either way.
    Lock lock(m_mutex);
    (page == ListPage::Rooms ? m_rawRooms : m_rawVisitors) = text;
}

bool DemoState::setAgentState(int state)
{
    // Anything else, 3 included, is refused and leaves the previous state in place.
    if (state != 0 && state != 1 && state != 2 && state != 4)
        return false;
    Lock lock(m_mutex);
    m_agentState = state;
    return true;
}

std::optional<int> DemoState::agentState() const
{
    Lock lock(m_mutex);
    // Empty until setAgentState() has accepted a value for the first time.
    return m_agentState;
}

// The caller must hold m_mutex before the call and for as long as it uses the iterator, since
// another thread could change the list. It gives end() when there is no such room.
QList<Room>::iterator DemoState::findRoom(const QString &roomId)
{
    return std::find_if(m_rooms.begin(), m_rooms.end(), [&](const Room &r) { return r.id == roomId; });
}

bool DemoState::closeRoom(const QString &roomId)
{
    Lock lock(m_mutex);
    // Removes every room with this id. False means there was none, as when the same room is closed
    // twice.
    return m_rooms.removeIf([&](const Room &r) { return r.id == roomId; }) > 0;
}

bool DemoState::removeAgentFromRoom(const QString &roomId, const QString &agent)
{
    Lock lock(m_mutex);
    const auto it = findRoom(roomId);
    // The test for end() has to come first, because the iterator may not be followed otherwise.
    // False covers both an unknown room and an agent who is not in it; a room left without agents
    // stays in the list.
    return it != m_rooms.end() && it->agents.removeAll(agent) > 0;
}

bool DemoState::enterRoom(const QString &roomId, const QString &agent, qint64 nowMs)
{
    Lock lock(m_mutex);
    const auto it = findRoom(roomId);
    if (it == m_rooms.end() || agent.isEmpty())
        return false;
    // Entering again succeeds without listing the agent twice.
    if (!it->agents.contains(agent))
        it->agents << agent;
    // Only the first entry sets the time, so a second agent does not prolong a simulated chat.
    if (it->takenAtMs < 0)
        it->takenAtMs = nowMs;
    return true;
}

bool DemoState::inviteVisitor(const QString &ip, const QString &state, const QString &text, qint64 nowMs)
{
    Lock lock(m_mutex);
    for (Visitor &v : m_visitors) {
        // Only the first visitor with this address is invited; false means that nobody has it.
        if (v.ip != ip)
            continue;
        v.state = state;
        // The visitor sees where the system thinks they are, not the placeholder.
        v.inviteText = QString(text).replace(QLatin1String("[IP]"), v.label.isEmpty() ? v.ip : v.label);
        // DemoTraffic::answerInvitations() measures its delay from here, so nowMs must come from
        // the clock the traffic uses.
        v.invitedAtMs = nowMs;
        return true;
    }
    return false;
}

std::optional<Room> DemoState::room(const QString &roomId) const
{
    Lock lock(m_mutex);
    for (const Room &r : m_rooms)
        if (r.id == roomId)
            return r;
    return std::nullopt;
}

std::optional<Visitor> DemoState::visitor(const QString &ip) const
{
    Lock lock(m_mutex);
    for (const Visitor &v : m_visitors)
        if (v.ip == ip)
            return v;
    return std::nullopt;
}

QString DemoState::applyStateJson(const QJsonObject &state)
{
    const QJsonValue rooms = state.value(QLatin1String("rooms"));
    const QJsonValue visitors = state.value(QLatin1String("visitors"));
    // A missing key is allowed and leaves that list alone, but null or any other kind is refused.
    // Both checks come before any change, so an error never leaves the state half replaced.
    if (!rooms.isUndefined() && !rooms.isArray())
        return QStringLiteral("\"rooms\" must be an array");
    if (!visitors.isUndefined() && !visitors.isArray())
        return QStringLiteral("\"visitors\" must be an array");

    QList<Room> newRooms;
    for (const QJsonValue &value : rooms.toArray()) {
        // An element that is not an object reads as an empty one and still adds an entry, made of
        // the fallbacks.
        const QJsonObject o = value.toObject();
        // takenAtMs keeps its -1, so a loaded room is not ended by the traffic until an agent
        // enters, even if the JSON lists agents.
        Room r;
        r.id = text(o, "id");
        r.created = text(o, "created");
        r.ip = text(o, "ip");
        r.ipNote = text(o, "ipNote", QStringLiteral("&nbsp"));
        r.askedFor = text(o, "askedFor", QStringLiteral("_none"));
        r.guests = stringList(o.value(QLatin1String("guests")));
        r.agents = stringList(o.value(QLatin1String("agents")));
        newRooms << r;
    }
    QList<Visitor> newVisitors;
    for (const QJsonValue &value : visitors.toArray()) {
        const QJsonObject o = value.toObject();
        Visitor v;
        v.ip = text(o, "ip");
        v.label = text(o, "label");
        v.ipClass = text(o, "ipClass", QStringLiteral("常规IP"));
        v.ipInfo = text(o, "ipInfo");
        v.visits = text(o, "visits", QStringLiteral("1"));
        v.page = text(o, "page", QStringLiteral("/"));
        v.state = text(o, "state", QStringLiteral("0"));
        newVisitors << v;
    }

    // The parsing is done by now, so other threads wait only for the exchange. An empty array
    // clears its list: {"rooms": []} removes all rooms and keeps the visitors.
    Lock lock(m_mutex);
    if (rooms.isArray())
        m_rooms = newRooms;
    if (visitors.isArray())
        m_visitors = newVisitors;
    return {};
}

QJsonObject DemoState::stateJson() const
{
    // Not a full copy of the state: the times, the raw answers and the agent's state are left out,
    // and applyStateJson() does not read inviteText back.
    Lock lock(m_mutex);
    QJsonArray rooms;
    for (const Room &r : m_rooms)
        rooms.append(QJsonObject{{"id", r.id},
                                 {"created", r.created},
                                 {"ip", r.ip},
                                 {"ipNote", r.ipNote},
                                 {"askedFor", r.askedFor},
                                 {"guests", QJsonArray::fromStringList(r.guests)},
                                 {"agents", QJsonArray::fromStringList(r.agents)}});
    QJsonArray visitors;
    for (const Visitor &v : m_visitors)
        visitors.append(QJsonObject{{"ip", v.ip},
                                    {"label", v.label},
                                    {"ipClass", v.ipClass},
                                    {"ipInfo", v.ipInfo},
                                    {"visits", v.visits},
                                    {"page", v.page},
                                    {"state", v.state},
                                    {"inviteText", v.inviteText}});
    return {{"rooms", rooms}, {"visitors", visitors}};
}

QList<Room> DemoState::rooms() const
{
    Lock lock(m_mutex);
    return m_rooms;
}

QList<Visitor> DemoState::visitors() const
{
    Lock lock(m_mutex);
    return m_visitors;
}

void DemoState::addRoom(const Room &room)
{
    Lock lock(m_mutex);
    m_rooms << room;
}

void DemoState::addVisitor(const Visitor &visitor)
{
    Lock lock(m_mutex);
    m_visitors << visitor;
}

void DemoState::removeVisitor(const QString &ip)
{
    Lock lock(m_mutex);
    // Removes every visitor with this address and does nothing when there is none.
    m_visitors.removeIf([&](const Visitor &v) { return v.ip == ip; });
}

void DemoState::setVisitorState(const QString &ip, const QString &state)
{
    Lock lock(m_mutex);
    for (Visitor &v : m_visitors)
        if (v.ip == ip)
            v.state = state;
}

QString DemoState::nextRoomId()
{
    Lock lock(m_mutex);
    // Rooms may have come in through JSON with ids of their own, so the counter first rises to the
    // highest one: with 2000 and a room "2005" the next id is "2006". An id that is no number
    // counts as 0. The counter does not go down when rooms close.
    for (const Room &r : m_rooms)
        m_lastRoomId = std::max(m_lastRoomId, r.id.toInt());
    return QString::number(++m_lastRoomId);
}
