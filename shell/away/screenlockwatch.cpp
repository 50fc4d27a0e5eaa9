/*
 * Finds one service that can tell whether the screen is locked and then follows its signals.
 * start() asks logind for this process's session and its LockedHint; a failed step falls through
 * to tryScreenSaver, which walks the ScreenSavers table by index until an entry answers or the
 * table ends. The first success goes to found(), which sets m_source, and from then on the two
 * slots feed setLocked(). With neither bus connected the whole chain runs inside start(), so
 * receivers of sourcesAsked must be connected before that call.
 */
#include "shell/away/screenlockwatch.h"

#include "shell/away/awaylog.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>

namespace {

const QString Login1 = QStringLiteral("org.freedesktop.login1");
const QString Login1Path = QStringLiteral("/org/freedesktop/login1");
const QString Login1Manager = QStringLiteral("org.freedesktop.login1.Manager");
const QString Login1Session = QStringLiteral("org.freedesktop.login1.Session");
const QString Properties = QStringLiteral("org.freedesktop.DBus.Properties");

struct ScreenSaver
{
    QString service, path;
};
// The order here is the order of asking. The service name also serves as the interface name in the
// calls and signal connections below.
const ScreenSaver ScreenSavers[] = {
    {QStringLiteral("org.freedesktop.ScreenSaver"), QStringLiteral("/org/freedesktop/ScreenSaver")},
    {QStringLiteral("org.gnome.ScreenSaver"), QStringLiteral("/org/gnome/ScreenSaver")},
};

// A service that is not there answers at once; one that hangs must not
// keep the feature waiting long.
constexpr int AnswerWaitMs = 5000;

// Sends the call without blocking and passes the reply, or the error message that a failure or
// timeout yields, to handle. Both the watcher and the connection are tied to context, so handle no
// longer runs once that object is destroyed and a captured this cannot dangle.
template <typename Handle>
void ask(const QDBusConnection &bus, const QDBusMessage &call, QObject *context, Handle handle)
{
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, AnswerWaitMs), context);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, context, [handle](QDBusPendingCallWatcher *w) {
        w->deleteLater();
        handle(QDBusMessage(w->reply()));
    });
}

} // namespace

ScreenLockWatch::ScreenLockWatch(QObject *parent)
    : QObject(parent)
{
}

void ScreenLockWatch::start()
{
    tryLogind();
}

void ScreenLockWatch::tryLogind()
{
    QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected())
        return tryScreenSaver(0);
    QDBusMessage call = QDBusMessage::createMethodCall(Login1, Login1Path, Login1Manager, QStringLiteral("GetSessionByPID"));
    // GetSessionByPID takes an unsigned 32-bit argument; the qint64 that Qt returns would be sent
    // as another D-Bus type and not match.
    call << uint(QCoreApplication::applicationPid());
    ask(bus, call, this, [this](const QDBusMessage &reply) {
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
            qCDebug(lcAway) << "logind knows no session of this process:" << reply.errorMessage();
            return tryScreenSaver(0);
        }
        tryLogindSession(qvariant_cast<QDBusObjectPath>(reply.arguments().constFirst()).path());
    });
}

void ScreenLockWatch::tryLogindSession(const QString &sessionPath)
{
    QDBusConnection bus = QDBusConnection::systemBus();
    // Listening first: a change between the answer and the subscription is not lost.
    bus.connect(Login1, sessionPath, Properties, QStringLiteral("PropertiesChanged"), this,
                SLOT(sessionPropertiesChanged(QString, QVariantMap, QStringList)));
    QDBusMessage call = QDBusMessage::createMethodCall(Login1, sessionPath, Properties, QStringLiteral("Get"));
    call << Login1Session << QStringLiteral("LockedHint");
    ask(bus, call, this, [this, sessionPath](const QDBusMessage &reply) {
        // value(0) gives an invalid QVariant for an empty argument list, so a reply without
        // arguments fails the conversion test below.
        const QVariant value = reply.arguments().value(0);
        if (reply.type() != QDBusMessage::ReplyMessage || !value.canConvert<QDBusVariant>()) {
            // Drops the subscription made above, so a session without the hint sends no more
            // signals here while the screen savers are tried.
            QDBusConnection::systemBus().disconnect(Login1, sessionPath, Properties, QStringLiteral("PropertiesChanged"),
                                                    this, SLOT(sessionPropertiesChanged(QString, QVariantMap, QStringList)));
            qCDebug(lcAway) << "logind's session has no LockedHint:" << reply.errorMessage();
            return tryScreenSaver(0);
        }
        m_sessionPath = sessionPath;
        found(QStringLiteral("logind"), qvariant_cast<QDBusVariant>(value).variant().toBool());
    });
}

void ScreenLockWatch::tryScreenSaver(int which)
{
    if (which >= int(std::size(ScreenSavers))) {
        qCInfo(lcAway) << "no screen lock service answers (logind, org.freedesktop.ScreenSaver,"
                             " org.gnome.ScreenSaver): away on lock is off";
        m_asked = true;
        emit sourcesAsked(false);
        return;
    }
    QDBusConnection bus = QDBusConnection::sessionBus();
    // Without a session bus no entry can answer: an index of 2, the table's size, goes straight to
    // the branch above, so the result is still logged and emitted.
    if (!bus.isConnected())
        return tryScreenSaver(int(std::size(ScreenSavers)));
    const ScreenSaver &saver = ScreenSavers[which];
    bus.connect(saver.service, saver.path, saver.service, QStringLiteral("ActiveChanged"), this,
                SLOT(screenSaverActiveChanged(bool)));
    QDBusMessage call = QDBusMessage::createMethodCall(saver.service, saver.path, saver.service, QStringLiteral("GetActive"));
    ask(bus, call, this, [this, which](const QDBusMessage &reply) {
        const ScreenSaver &saver = ScreenSavers[which];
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
            QDBusConnection::sessionBus().disconnect(saver.service, saver.path, saver.service,
                                                     QStringLiteral("ActiveChanged"), this,
                                                     SLOT(screenSaverActiveChanged(bool)));
            return tryScreenSaver(which + 1);
        }
        found(saver.service, reply.arguments().constFirst().toBool());
    });
}

void ScreenLockWatch::found(const QString &source, bool locked)
{
    // m_source and m_asked are set before sourcesAsked goes out, so its slots see source() and
    // hasAsked() up to date, while isLocked() keeps its old value until setLocked() runs.
    m_source = source;
    qCInfo(lcAway) << "screen lock from" << source << (locked ? "(locked now)" : "");
    m_asked = true;
    emit sourcesAsked(true);
    setLocked(locked);
}

void ScreenLockWatch::setLocked(bool locked)
{
    if (locked == m_locked)
        return;
    m_locked = locked;
    qCInfo(lcAway) << (locked ? "screen locked" : "screen unlocked");
    emit lockedChanged(locked);
}

void ScreenLockWatch::sessionPropertiesChanged(const QString &interface, const QVariantMap &changed,
                                               const QStringList &invalidated)
{
    Q_UNUSED(invalidated);
    // Until found() runs m_source is empty and signals are dropped; the pending Get reply supplies
    // the state instead. PropertiesChanged can also report other interfaces of the same object,
    // hence the second test.
    if (m_source != QLatin1String("logind") || interface != Login1Session)
        return;
    const auto hint = changed.constFind(QStringLiteral("LockedHint"));
    if (hint != changed.constEnd())
        setLocked(hint->toBool());
}

void ScreenLockWatch::screenSaverActiveChanged(bool active)
{
    // Only the source in use counts; another one still listening is ignored.
    if (m_source.isEmpty() || m_source == QLatin1String("logind"))
        return;
    setLocked(active);
}
