#include "browser/resourcetext.h"

#include <QFile>

// Resources of a static library must be registered by hand.
static void registerResources()
{
    Q_INIT_RESOURCE(browser);
    Q_INIT_RESOURCE(console);
}

QString resourceText(const QString &path)
{
    static const bool registered = (registerResources(), true);
    Q_UNUSED(registered);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("missing resource %s", qPrintable(path));
    return QString::fromUtf8(file.readAll());
}
