#include "browser/enginesetup.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QSet>
#include <QWebEngineUrlScheme>
#include <QtGlobal>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

namespace {

// "--use-gl=egl" and "--use-gl" both set the switch "--use-gl".
QByteArray switchName(const QByteArray &flag)
{
    const qsizetype equals = flag.indexOf('=');
    return equals < 0 ? flag : flag.left(equals);
}

} // namespace

QByteArrayList clientChromiumFlags()
{
    return {
        QByteArrayLiteral("--disable-background-timer-throttling"),
        QByteArrayLiteral("--disable-renderer-backgrounding"),
        QByteArrayLiteral("--disable-backgrounding-occluded-windows"),
    };
}

QByteArray mergeChromiumFlags(const QByteArray &userFlags, const QByteArrayList &clientFlags)
{
    QSet<QByteArray> present;
    for (const QByteArray &flag : userFlags.simplified().split(' ')) {
        if (!flag.isEmpty())
            present.insert(switchName(flag));
    }
    QByteArray merged = userFlags.trimmed();
    for (const QByteArray &flag : clientFlags) {
        if (present.contains(switchName(flag)))
            continue;
        present.insert(switchName(flag));
        if (!merged.isEmpty())
            merged += ' ';
        merged += flag;
    }
    return merged;
}

void prepareWebEngine()
{
    // The engine shares its rendering context with the widgets.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);

    // The settings page's submit address. It is never loaded (the navigation
    // is intercepted and cancelled), but it must reach that decision from
    // every document the settings page is written into, the server's own
    // pages included: a local scheme would be refused there before the
    // client hears of it. Its handler refuses any request, so there is no
    // local content to guard.
    QWebEngineUrlScheme event("event");
    event.setSyntax(QWebEngineUrlScheme::Syntax::Path);
    QWebEngineUrlScheme::registerScheme(event);

    qputenv("QTWEBENGINE_CHROMIUM_FLAGS",
            mergeChromiumFlags(qgetenv("QTWEBENGINE_CHROMIUM_FLAGS"), clientChromiumFlags()));

    // The engine prints its whole set-up (graphics, switches) at every start,
    // as information: the terminal and the journal of an agent's desktop get
    // warnings only, as from the client's own categories. QT_LOGGING_RULES
    // still turns it on.
    QLoggingCategory::setFilterRules(QStringLiteral("qt.webenginecontext.info=false"));

#ifdef Q_OS_UNIX
    if (geteuid() == 0)
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
#endif
}
