/*
 * Reads a whole resource as UTF-8; failing to open it ends the program.
 */
#include "browser/resourcetext.h"

#include <QFile>

QString resourceText(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("missing resource %s", qPrintable(path));
    return QString::fromUtf8(file.readAll());
}
