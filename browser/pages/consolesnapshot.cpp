/*
 * Turns the console's JSON text into a ConsoleSnapshot, or into nothing. Small readers each check
 * one value and return an empty optional when it is missing, of the wrong type or too large. The
 * parser stops at the first empty one it meets, so a caller gets a complete snapshot or none. Keys
 * it does not look up are ignored.
 */
#include "browser/pages/consolesnapshot.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

namespace {

using namespace ConsoleSnapshotLimits;

// The largest integer a JSON number (a double) holds exactly.
constexpr double MaxExactInteger = 9007199254740992.0;

// An empty string passes and stays distinct from a missing key, which gives no value at all. 1024
// characters pass, 1025 do not.
std::optional<QString> text(const QJsonObject &object, QLatin1StringView key)
{
    const QJsonValue value = object.value(key);
    if (!value.isString())
        return std::nullopt;
    QString s = value.toString();
    if (s.size() > MaxFieldLength)
        return std::nullopt;
    return s;
}

// Nothing is converted: 0, null or "true" is refused, not read as a flag.
std::optional<bool> flag(const QJsonObject &object, QLatin1StringView key)
{
    const QJsonValue value = object.value(key);
    if (!value.isBool())
        return std::nullopt;
    return value.toBool();
}

std::optional<qint64> milliseconds(const QJsonObject &object, QLatin1StringView key)
{
    const QJsonValue value = object.value(key);
    if (!value.isDouble())
        return std::nullopt;
    const double ms = value.toDouble();
    // The range test must come first, as casting a double outside qint64's range is undefined. The
    // cast back then finds fractions: 1500.5 becomes 1500, differs, and is refused.
    if (!(ms >= 0 && ms <= MaxExactInteger) || ms != double(qint64(ms)))
        return std::nullopt;
    return qint64(ms);
}

// A list of texts, each within the limit of a field.
std::optional<QStringList> texts(const QJsonValue &value, qsizetype most)
{
    if (!value.isArray() || value.toArray().size() > most)
        return std::nullopt;
    QStringList list;
    for (const QJsonValue &item : value.toArray()) {
        if (!item.isString() || item.toString().size() > MaxFieldLength)
            return std::nullopt;
        list << item.toString();
    }
    return list;
}

// A room without guests needs an empty array; a missing "guests" key refuses the room, and with it
// the whole snapshot.
std::optional<WaitingRoom> waitingRoom(const QJsonValue &value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject room = value.toObject();
    const std::optional<QString> id = text(room, QLatin1StringView("id"));
    const std::optional<QString> created = text(room, QLatin1StringView("created"));
    const std::optional<QString> address = text(room, QLatin1StringView("visitorAddress"));
    const std::optional<QStringList> inRoom = texts(room.value(QLatin1StringView("guests")), MaxGuests);
    if (!id || !created || !address || !inRoom)
        return std::nullopt;
    return WaitingRoom{*id, *created, *address, *inRoom};
}

} // namespace

std::optional<ConsoleSnapshot> parseConsoleSnapshot(const QString &json)
{
    if (json.size() > MaxTextLength)
        return std::nullopt;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();

    const std::optional<bool> away = flag(object, QLatin1StringView("agentAway"));
    const std::optional<bool> lost = flag(object, QLatin1StringView("connectionLost"));
    // Required even while the connection stands, though its value is then replaced by 0.
    const std::optional<qint64> since = milliseconds(object, QLatin1StringView("lostSinceMs"));
    const std::optional<bool> sessionLost = flag(object, QLatin1StringView("sessionLost"));
    const std::optional<QStringList> taken = texts(object.value(QLatin1StringView("takenRooms")), MaxRooms);
    const QJsonValue waiting = object.value(QLatin1StringView("waiting"));
    // These tests ask whether a value was read, not what it is: an agentAway of false passes.
    if (!away || !lost || !since || !sessionLost || !taken || !waiting.isArray())
        return std::nullopt;
    const QJsonArray rooms = waiting.toArray();
    if (rooms.size() > MaxRooms)
        return std::nullopt;

    ConsoleSnapshot snapshot;
    snapshot.waiting.reserve(rooms.size());
    for (const QJsonValue &value : rooms) {
        const std::optional<WaitingRoom> room = waitingRoom(value);
        if (!room)
            return std::nullopt;
        snapshot.waiting << *room;
    }
    snapshot.takenRooms = *taken;
    snapshot.agentAway = *away;
    snapshot.connectionLost = *lost;
    // The time of the last good answer means something only while the notice stands.
    snapshot.lostSinceMs = *lost ? *since : 0;
    snapshot.sessionLost = *sessionLost;
    return snapshot;
}
