// The desktops' own idle times behind IdleTimeSource.

#include "shell/away/idlewatch.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QGuiApplication>
#include <QPointer>

#ifdef QUVA_HAVE_XSS
#include <X11/Xlib.h>
#include <X11/extensions/scrnsaver.h>
#endif

namespace {

// Bounds how long a silent service can hold up the search for a source: after 3 s the call
// finishes with an error, which is answered as nullopt.
constexpr int AnswerWaitMs = 3000;

// A method on the session bus that answers the idle time in milliseconds.
class DBusIdleSource : public IdleTimeSource
{
public:
    DBusIdleSource(QString service, QString path, QString interface, QString method)
        : m_service(std::move(service)), m_path(std::move(path)), m_interface(std::move(interface)),
          m_method(std::move(method))
    {
    }

    QString name() const override { return m_service; }

    void query(Done done) override
    {
        QDBusConnection bus = QDBusConnection::sessionBus();
        // Here done runs before query() returns, while a bus reply comes from the event loop, so
        // the caller's state must be ready before it asks.
        if (!bus.isConnected())
            return done(std::nullopt);
        const QDBusMessage call = QDBusMessage::createMethodCall(m_service, m_path, m_interface, m_method);
        // The watcher has no parent and deletes itself in its handler. The handler holds a copy of
        // done and not this source, so it does not depend on the source still existing.
        auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, AnswerWaitMs));
        QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher, [done](QDBusPendingCallWatcher *w) {
            w->deleteLater();
            const QDBusMessage reply = w->reply();
            bool ok = false;
            // With no arguments value(0) is an invalid variant and ok becomes false. An error
            // reply can carry text as its first argument, which the type check below rejects. Zero
            // is a valid answer: input just now.
            const qint64 ms = reply.arguments().value(0).toLongLong(&ok);
            if (reply.type() != QDBusMessage::ReplyMessage || !ok || ms < 0)
                return done(std::nullopt);
            done(ms);
        });
    }

private:
    QString m_service, m_path, m_interface, m_method;
};

#ifdef QUVA_HAVE_XSS
// The X server's own count since the last input, for the whole display.
class X11IdleSource : public IdleTimeSource
{
public:
    QString name() const override { return QStringLiteral("MIT-SCREEN-SAVER"); }

    void query(Done done) override
    {
        Display *display = xDisplay();
        int eventBase = 0, errorBase = 0;
        // The extension must be present before its info is queried. The two bases are required
        // output arguments and are not used further.
        if (!display || !XScreenSaverQueryExtension(display, &eventBase, &errorBase))
            return done(std::nullopt);
        XScreenSaverInfo *info = XScreenSaverAllocInfo();
        if (!info)
            return done(std::nullopt);
        const Status status = XScreenSaverQueryInfo(display, DefaultRootWindow(display), info);
        // Copied out before XFree() releases the structure; a zero status means the query failed,
        // and the copy is then discarded.
        const qint64 idle = qint64(info->idle);
        XFree(info);
        status ? done(idle) : done(std::nullopt);
    }

private:
    static Display *xDisplay()
    {
        // Only Qt's xcb platform has an X connection to borrow. The display belongs to Qt and must
        // not be closed here.
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            return nullptr;
        auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
        return x11 ? x11->display() : nullptr;
    }
};
#endif

} // namespace

std::vector<std::unique_ptr<IdleTimeSource>> IdleTimeSource::forThisDesktop()
{
    // The order matters: IdleWatch asks from the front and keeps the first source that answers.
    std::vector<std::unique_ptr<IdleTimeSource>> sources;
    sources.push_back(std::make_unique<DBusIdleSource>(
        QStringLiteral("org.gnome.Mutter.IdleMonitor"), QStringLiteral("/org/gnome/Mutter/IdleMonitor/Core"),
        QStringLiteral("org.gnome.Mutter.IdleMonitor"), QStringLiteral("GetIdletime")));
#ifdef QUVA_HAVE_XSS
    // Off the xcb platform this one answers nullopt at once, and the search moves on to the next.
    sources.push_back(std::make_unique<X11IdleSource>());
#endif
    sources.push_back(std::make_unique<DBusIdleSource>(
        QStringLiteral("org.freedesktop.ScreenSaver"), QStringLiteral("/org/freedesktop/ScreenSaver"),
        QStringLiteral("org.freedesktop.ScreenSaver"), QStringLiteral("GetSessionIdleTime")));
    return sources;
}
