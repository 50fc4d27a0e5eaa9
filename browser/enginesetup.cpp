#include "browser/enginesetup.h"

#include <QWebEngineUrlScheme>
#include <QtGlobal>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

void prepareWebEngine()
{
    QWebEngineUrlScheme event("event");
    event.setSyntax(QWebEngineUrlScheme::Syntax::Path);
    event.setFlags(QWebEngineUrlScheme::LocalScheme | QWebEngineUrlScheme::LocalAccessAllowed);
    QWebEngineUrlScheme::registerScheme(event);

#ifdef Q_OS_UNIX
    if (geteuid() == 0)
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
#endif
}
