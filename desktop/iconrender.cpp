// Writes the program icon into an icon theme folder, drawn by the same code
// that draws it in the running client:
//   quva-icon-render THEMEDIR NAME
// gives THEMEDIR/NxN/apps/NAME.png for every size and
// THEMEDIR/scalable/apps/NAME.svg.

#include "shell/shellartwork.h"

#include <QDir>
#include <QGuiApplication>
#include <QSvgGenerator>
#include <QTextStream>

namespace {

bool writePng(const QString &themeDir, const QString &name, int size)
{
    const QString dir = QStringLiteral("%1/%2x%2/apps").arg(themeDir).arg(size);
    return QDir().mkpath(dir) && ShellArtwork::appIconImage(size).save(dir + QLatin1Char('/') + name + ".png");
}

bool writeSvg(const QString &themeDir, const QString &name)
{
    const QString dir = themeDir + QStringLiteral("/scalable/apps");
    if (!QDir().mkpath(dir))
        return false;
    // The drawing is laid out on a 16-unit grid; a larger canvas keeps the
    // generator's rounding of coordinates out of sight.
    const int size = 256;
    QSvgGenerator svg;
    svg.setFileName(dir + QLatin1Char('/') + name + ".svg");
    svg.setSize(QSize(size, size));
    svg.setViewBox(QRect(0, 0, size, size));
    svg.setTitle(QStringLiteral("Quva在线客服"));
    QPainter painter;
    if (!painter.begin(&svg))
        return false;
    painter.setRenderHint(QPainter::Antialiasing);
    ShellArtwork::paintAppIcon(painter, QRectF(0, 0, size, size));
    return painter.end();
}

} // namespace

int main(int argc, char *argv[])
{
    // Painting needs no screen; the build machine may have none.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 3) {
        QTextStream(stderr) << "usage: quva-icon-render THEMEDIR NAME\n";
        return 2;
    }
    const QString themeDir = args.at(1), name = args.at(2);
    for (int size : ShellArtwork::AppIconSizes) {
        if (!writePng(themeDir, name, size)) {
            QTextStream(stderr) << "cannot write the " << size << " pixel icon into " << themeDir << '\n';
            return 1;
        }
    }
    if (!writeSvg(themeDir, name)) {
        QTextStream(stderr) << "cannot write the scalable icon into " << themeDir << '\n';
        return 1;
    }
    return 0;
}
