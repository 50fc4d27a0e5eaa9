/*
 * Simulates visitors and customers with two single-shot timers whose handlers each start their own
 * timer again after a random delay. One handler settles due invitations and finished chats and
 * then lets one visitor come or go; the other opens a room that waits for an agent. All changes go
 * through DemoState, and loops run over copies of its lists, so entries may be changed or removed
 * while a loop is running. The clock passed in must be the one behind the invitation and entry
 * times, and an event loop has to run for anything to happen after start().
 */
#include "demotraffic.h"
#include "demolog.h"

#include <QDateTime>
#include <iterator>

namespace {

struct Place
{
    const char *label;
    const char *info;
};

const Place places[] = {
    {"北京", "北京市 电信"}, {"上海", "上海市 联通"}, {"广州", "广东省广州市 电信"},
    {"深圳", "广东省深圳市 移动"}, {"杭州", "浙江省杭州市 电信"}, {"成都", "四川省成都市 联通"},
    {"武汉", "湖北省武汉市 电信"}, {"南京", "江苏省南京市 移动"}, {"西安", "陕西省西安市 电信"},
};

const char *const pages[] = {
    "/", "/products.html", "/news/2026/12/sale.html?id=3&from=ad", "/contact.html",
    "/about/company.html", "/help/faq.html#q5", "/products/detail.asp?id=1024&color=%E7%BA%A2",
};

// Taken chats end after about a minute, so the list does not only grow.
constexpr qint64 chatLengthMs = 60000;
// Only looked at when stepVisitors() runs, every 2 to 5 seconds, so an answer comes roughly 6 to
// 11 seconds after the invitation.
constexpr qint64 answerDelayMs = 6000;

QString now()
{
    return QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

} // namespace

DemoTraffic::DemoTraffic(DemoState &state, std::function<qint64()> clockMs, QObject *parent)
    : QObject(parent), m_state(state), m_clockMs(std::move(clockMs))
{
    // Single-shot, so that each round gets a newly drawn delay instead of a fixed beat.
    m_visitorTimer.setSingleShot(true);
    m_roomTimer.setSingleShot(true);
    connect(&m_visitorTimer, &QTimer::timeout, this, &DemoTraffic::stepVisitors);
    connect(&m_roomTimer, &QTimer::timeout, this, &DemoTraffic::openWaitingRoom);
}

void DemoTraffic::start()
{
    for (int i = 0; i < 3; ++i)
        m_state.addVisitor(newVisitor());
    scheduleNext(m_visitorTimer, 2000, 5000);
    scheduleNext(m_roomTimer, 8000, 15000); // the first customer comes soon
}

int DemoTraffic::draw(int low, int high)
{
    return std::uniform_int_distribution<int>(low, high)(m_random);
}

void DemoTraffic::scheduleNext(QTimer &timer, int lowMs, int highMs)
{
    timer.start(draw(lowMs, highMs));
}

Visitor DemoTraffic::newVisitor()
{
    // draw() includes its upper end, hence the size less one.
    const Place &place = places[draw(0, std::size(places) - 1)];
    Visitor v;
    // The first part stays below 224, where multicast addresses begin, and the last part avoids 0
    // and 255.
    v.ip = QStringLiteral("%1.%2.%3.%4").arg(draw(36, 223)).arg(draw(0, 255)).arg(draw(0, 255)).arg(draw(1, 254));
    v.label = QString::fromUtf8(place.label);
    // Of the ten values, 0 to 7 give an ordinary address, 8 the second class and 9 the third.
    const int kind = draw(0, 9);
    v.ipClass = kind < 8 ? QStringLiteral("常规IP") : kind < 9 ? QStringLiteral("注意") : QStringLiteral("禁止访问客服");
    v.ipInfo = QString::fromUtf8(place.info);
    v.visits = QString::number(draw(1, 12));
    v.page = QString::fromUtf8(pages[draw(0, std::size(pages) - 1)]);
    return v;
}

void DemoTraffic::stepVisitors()
{
    const qint64 time = m_clockMs();
    answerInvitations(time);
    endFinishedChats(time);

    // Fetched after the answers, so that someone who has just accepted or declined no longer
    // counts as invited and may leave in this same step.
    const QList<Visitor> visitors = m_state.visitors();
    // Below 3 visitors someone always arrives, from 3 to 11 in six cases of ten, and from 12 on
    // nobody does.
    if (visitors.size() < 3 || (visitors.size() < 12 && draw(0, 9) < 6)) {
        const Visitor v = newVisitor();
        qCDebug(lcDemo) << "visitor arrives" << v.ip;
        m_state.addVisitor(v);
    } else {
        // Someone who is being invited stays to answer.
        QList<Visitor> leaving;
        for (const Visitor &v : visitors)
            if (v.state != QLatin1String("1"))
                leaving << v;
        // Everyone may be waiting to answer an invitation, and then nobody leaves this time.
        if (!leaving.isEmpty()) {
            const QString ip = leaving[draw(0, int(leaving.size()) - 1)].ip;
            qCDebug(lcDemo) << "visitor leaves" << ip;
            m_state.removeVisitor(ip);
        }
    }
    scheduleNext(m_visitorTimer, 2000, 5000);
}

void DemoTraffic::answerInvitations(qint64 now)
{
    for (const Visitor &v : m_state.visitors()) {
        if (v.state != QLatin1String("1") || now - v.invitedAtMs < answerDelayMs)
            continue;
        // Six of ten accept. State "2" marks a yes and "3" a no; either one keeps the invitation
        // from being answered again.
        const bool accepts = draw(0, 9) < 6;
        m_state.setVisitorState(v.ip, accepts ? QStringLiteral("2") : QStringLiteral("3"));
        if (accepts) {
            Room room;
            room.id = m_state.nextRoomId();
            // The parameter now hides the function of the same name, hence the "::".
            room.created = ::now();
            room.ip = v.ip;
            room.guests << QStringLiteral("访客") + room.id;
            m_state.addRoom(room);
        }
    }
}

void DemoTraffic::endFinishedChats(qint64 now)
{
    for (const Room &room : m_state.rooms()) {
        // A negative time means that no agent has entered yet, so waiting rooms stay open however
        // long it takes.
        if (room.takenAtMs >= 0 && now - room.takenAtMs > chatLengthMs) {
            qCDebug(lcDemo) << "chat ends in room" << room.id;
            m_state.closeRoom(room.id);
        }
    }
}

void DemoTraffic::openWaitingRoom()
{
    const Visitor guest = newVisitor();
    Room room;
    room.id = m_state.nextRoomId();
    room.created = now();
    room.ip = guest.ip;
    // Only an unusual address class is shown to the agents as a note.
    room.ipNote = guest.ipClass == QLatin1String("常规IP") ? QStringLiteral("&nbsp") : guest.ipClass;
    room.guests << QStringLiteral("访客") + room.id;
    qCDebug(lcDemo) << "customer waits in room" << room.id;
    m_state.addRoom(room);
    scheduleNext(m_roomTimer, 20000, 40000);
}
