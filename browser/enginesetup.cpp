#include "browser/enginesetup.h"

#include <QCoreApplication>
#include <QWebEngineUrlScheme>
#include <QtGlobal>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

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

#ifdef Q_OS_UNIX
    if (geteuid() == 0)
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
#endif
}
