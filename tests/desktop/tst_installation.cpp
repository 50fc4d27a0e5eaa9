// The client as a Linux desktop installs it: the files `cmake --install`
// puts in place, checked by the desktop's own validators, and the Debian
// package built from the same install rules.

#include <QDirIterator>
#include <QImage>
#include <QProcess>
#include <QPainter>
#include <QRegularExpression>
#include <QSvgRenderer>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The build passes QUVA_APP_ID as a string literal. The same id forms the file names of the
// desktop entry, the metainfo and the icons, so an id that differs from the install rules shows up
// as files not found.
const QString AppId = QStringLiteral(QUVA_APP_ID);
// These sizes drive both the expected file list and the rows of iconsAreTheirSize, so a size added
// here must also be installed as a PNG.
const QList<int> IconSizes{16, 22, 24, 32, 48, 64, 128, 256};

// An exitCode of -1 means the program gave no usable exit code: it did not start, timed out or
// crashed. Callers that compare with 0 cover those cases too.
struct Run {
    int exitCode = -1;
    QString output;  // standard output and error together
};

Run run(const QString &program, const QStringList &args, const QProcessEnvironment &env = {})
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    // An empty env leaves the inherited environment in place. A non-empty one replaces it
    // entirely, so a caller adding one variable has to start from systemEnvironment().
    if (!env.isEmpty())
        process.setProcessEnvironment(env);
    process.start(program, args);
    Run result;
    // Waits at most two minutes. A program that cannot be started also ends up here, and the
    // message takes the place of its output so that the failing check can print it.
    if (!process.waitForFinished(120000)) {
        result.output = program + QStringLiteral(" did not finish: ") + process.errorString();
        return result;
    }
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.output = QString::fromUtf8(process.readAll());
    return result;
}

// The files below the install prefix, without it: "bin/quva-client", ...
QStringList expectedFiles()
{
    // Four fixed files and eight icons, twelve in all. Callers sort their own list before
    // comparing, because QCOMPARE on lists depends on order.
    QStringList files{QStringLiteral("bin/quva-client"),
                      QStringLiteral("share/applications/%1.desktop").arg(AppId),
                      QStringLiteral("share/metainfo/%1.metainfo.xml").arg(AppId),
                      QStringLiteral("share/icons/hicolor/scalable/apps/%1.svg").arg(AppId)};
    for (int size : IconSizes)
        files << QStringLiteral("share/icons/hicolor/%1x%1/apps/%2.png").arg(size).arg(AppId);
    files.sort();
    return files;
}

// Returns the value of the first line that starts with exactly the key and "=". The anchor keeps
// "Exec" from matching "TryExec=...", and a localized "Name[xx]=" does not match "Name". A missing
// key and an empty value both give an empty string.
QString desktopValue(const QString &entry, const QString &key)
{
    const QRegularExpression line(QStringLiteral("^%1=(.*)$").arg(QRegularExpression::escape(key)),
                                  QRegularExpression::MultilineOption);
    return line.match(entry).captured(1);
}

} // namespace

// initTestCase installs once into destDir, and the tests after it only read that tree, so they do
// not depend on each other's order. debianPackage is the exception: it has cpack build a package
// in a directory of its own and holds it against the same expectedFiles(). The temporary
// directories go away with their objects.
class TestInstallation : public QObject
{
    Q_OBJECT

    QTemporaryDir destDir;
    // DESTDIR is put in front of the absolute prefix /usr. The trailing slash matters:
    // onlyTheClientIsInstalled cuts off prefix().size() characters to get paths such as
    // "bin/quva-client".
    QString prefix() const { return destDir.path() + QStringLiteral("/usr/"); }
    QString desktopFile() const { return prefix() + QStringLiteral("share/applications/%1.desktop").arg(AppId); }
    QString metainfoFile() const { return prefix() + QStringLiteral("share/metainfo/%1.metainfo.xml").arg(AppId); }

    // A file that cannot be opened reads as empty text, so the failure surfaces in the caller's
    // comparison.
    QString readInstalled(const QString &path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

private slots:
    // Qt Test runs this before the other slots and skips them if it fails, so no test looks at a
    // half-installed tree.
    void initTestCase()
    {
        QVERIFY(destDir.isValid());
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DESTDIR"), destDir.path());
        const Run install = run(QStringLiteral("cmake"),
                                {QStringLiteral("--install"), QStringLiteral(QUVA_BUILD_DIR),
                                 QStringLiteral("--prefix"), QStringLiteral("/usr")}, env);
        QVERIFY2(install.exitCode == 0, qPrintable(install.output));
    }

    void onlyTheClientIsInstalled()
    {
        // No demo web system, tests or benchmarks.
        QStringList files;
        QDirIterator it(prefix(), QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext())
            files << it.next().mid(prefix().size());
        files.sort();
        QCOMPARE(files, expectedFiles());
    }

    void iconsAreTheirSize_data()
    {
        QTest::addColumn<int>("size");
        for (int size : IconSizes)
            QTest::addRow("%d", size) << size;
    }
    void iconsAreTheirSize()
    {
        QFETCH(int, size);
        const QImage icon(prefix() + QStringLiteral("share/icons/hicolor/%1x%1/apps/%2.png").arg(size).arg(AppId));
        // A missing or unreadable PNG loads as a null image of size 0x0 and fails here, before any
        // pixel is read.
        QCOMPARE(icon.size(), QSize(size, size));
        QVERIFY(icon.hasAlphaChannel());
        // The drawing, not an empty square: corners clear, middle painted.
        QCOMPARE(qAlpha(icon.pixel(0, 0)), 0);
        // Integer division picks a point in the middle column, a third of the way down: (8, 5) at
        // 16 pixels, (128, 85) at 256. The drawing must be fully opaque there.
        QCOMPARE(qAlpha(icon.pixel(size / 2, size / 3)), 255);
    }

    void scalableIconIsTheSameDrawing()
    {
        // Drawn at 64 pixels, the scalable icon looks like the 64-pixel one.
        QSvgRenderer svg(prefix() + QStringLiteral("share/icons/hicolor/scalable/apps/%1.svg").arg(AppId));
        QVERIFY(svg.isValid());
        QImage drawn(64, 64, QImage::Format_ARGB32);
        // A new QImage holds uninitialised memory, so it must be cleared before the SVG is painted
        // over it.
        drawn.fill(Qt::transparent);
        QPainter painter(&drawn);
        svg.render(&painter, QRectF(0, 0, 64, 64));
        painter.end();
        const QImage png = QImage(prefix() + QStringLiteral("share/icons/hicolor/64x64/apps/%1.png").arg(AppId))
                               .convertToFormat(QImage::Format_ARGB32);
        // The loop below reads 64x64 pixels from both images, so the sizes have to match first.
        QCOMPARE(png.size(), drawn.size());
        qint64 difference = 0;
        for (int y = 0; y < 64; ++y) {
            for (int x = 0; x < 64; ++x) {
                const QRgb a = png.pixel(x, y), b = drawn.pixel(x, y);
                difference += qAbs(qAlpha(a) - qAlpha(b)) + qAbs(qRed(a) - qRed(b)) + qAbs(qGreen(a) - qGreen(b))
                    + qAbs(qBlue(a) - qBlue(b));
            }
        }
        // The mean difference over 16384 channel values, on a scale of 0 to 255. The limit of 4
        // means the total must stay below 65536, which leaves room for small differences in edge
        // smoothing.
        const double perChannel = double(difference) / (64 * 64 * 4);
        QVERIFY2(perChannel < 4, qPrintable(QString::number(perChannel)));
    }

    void desktopEntryValidates()
    {
        const Run check = run(QStringLiteral("desktop-file-validate"), {desktopFile()});
        if (check.exitCode == 0 && check.output.isEmpty())
            return;
        // desktop-file-utils before 0.27 knows the format only up to 1.4 and
        // rejects the 1.5 key SingleMainWindow. With such a validator the
        // entry must pass as 1.4 without that one key, and those two
        // complaints must be the only ones.
        const QStringList complaints = check.output.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        // Must come before at(0) and at(1), which need both entries to exist. It also fails when
        // the validator reports anything beyond the two known complaints.
        QCOMPARE(complaints.size(), 2);
        QVERIFY2(complaints.at(0).contains(QLatin1String("\"1.5\" for key \"Version\"")), qPrintable(check.output));
        QVERIFY2(complaints.at(1).contains(QLatin1String("\"SingleMainWindow\"")), qPrintable(check.output));
        // Only this copy in memory is changed. The installed entry keeps both lines, which
        // desktopEntryKeys checks.
        QString asVersion14 = readInstalled(desktopFile());
        asVersion14.replace(QLatin1String("Version=1.5\n"), QLatin1String("Version=1.4\n"));
        asVersion14.remove(QLatin1String("SingleMainWindow=true\n"));
        QTemporaryDir dir;
        // The validator also looks at the file name, so the copy keeps the .desktop extension.
        QFile copy(dir.filePath(AppId + QStringLiteral(".desktop")));
        QVERIFY(copy.open(QIODevice::WriteOnly));
        copy.write(asVersion14.toUtf8());
        // Closing flushes the text to disk before the validator, a separate process, reads it.
        copy.close();
        const Run older = run(QStringLiteral("desktop-file-validate"), {copy.fileName()});
        QVERIFY2(older.exitCode == 0 && older.output.isEmpty(), qPrintable(older.output));
    }

    void desktopEntryKeys_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        QTest::newRow("Type") << "Type" << "Application";
        QTest::newRow("Name") << "Name" << QStringLiteral("Quva在线客服");
        QTest::newRow("GenericName") << "GenericName" << "Live Chat Agent Client";
        QTest::newRow("Exec") << "Exec" << "quva-client";
        // A desktop skips the entry (the autostart copy too) once the program is gone.
        QTest::newRow("TryExec") << "TryExec" << "quva-client";
        QTest::newRow("Icon") << "Icon" << AppId;
        QTest::newRow("Categories") << "Categories" << "Network;InstantMessaging;";
        // The window's X11 class, measured on the running client by tst_desktopidentity_x11.
        QTest::newRow("StartupWMClass") << "StartupWMClass" << "quva-client";
        QTest::newRow("SingleMainWindow") << "SingleMainWindow" << "true";
        QTest::newRow("Version") << "Version" << "1.5";
    }
    void desktopEntryKeys()
    {
        QFETCH(QString, key);
        QFETCH(QString, value);
        // No expected value is empty, so a missing key or an unreadable file fails its row.
        QCOMPARE(desktopValue(readInstalled(desktopFile()), key), value);
    }

    void metainfoValidates()
    {
        // With --no-net the validator does not try to reach the URLs in the file, so the result
        // does not depend on a connection.
        const Run check = run(QStringLiteral("appstreamcli"), {QStringLiteral("validate"), QStringLiteral("--no-net"),
                                                               metainfoFile()});
        QVERIFY2(check.exitCode == 0, qPrintable(check.output));
        const QString metainfo = readInstalled(metainfoFile());
        QVERIFY(metainfo.contains(QStringLiteral("<id>%1</id>").arg(AppId)));
        // The launchable ties the metainfo to the desktop entry by file name, so both must carry
        // the same id.
        QVERIFY(metainfo.contains(QStringLiteral("<launchable type=\"desktop-id\">%1.desktop</launchable>").arg(AppId)));
    }

    void debianPackage()
    {
        QTemporaryDir out;
        const Run pack = run(QStringLiteral("cpack"), {QStringLiteral("-G"), QStringLiteral("DEB"),
                                                       QStringLiteral("--config"),
                                                       QStringLiteral(QUVA_BUILD_DIR "/CPackConfig.cmake"),
                                                       QStringLiteral("-B"), out.path()});
        QVERIFY2(pack.exitCode == 0, qPrintable(pack.output));
        const QStringList debs = QDir(out.path()).entryList({QStringLiteral("*.deb")}, QDir::Files);
        // Exactly one package is expected, which also makes first() below valid.
        QCOMPARE(debs.size(), 1);
        const QString deb = out.filePath(debs.first());

        const Run contents = run(QStringLiteral("dpkg-deb"), {QStringLiteral("-c"), deb});
        QCOMPARE(contents.exitCode, 0);
        QStringList files;
        for (const QString &line : contents.output.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
            // Each line is a tar-style listing with the mode first, so directories start with "d".
            // A line ending in " ./usr/bin/quva-client" becomes "bin/quva-client". A file outside
            // /usr yields an empty string and so fails the comparison.
            if (!line.startsWith(QLatin1Char('d')))  // directories aside
                files << line.section(QLatin1String(" ./usr/"), 1);
        }
        files.sort();
        QCOMPARE(files, expectedFiles());

        const Run fields = run(QStringLiteral("dpkg-deb"), {QStringLiteral("-f"), deb, QStringLiteral("Package"),
                                                            QStringLiteral("Maintainer"), QStringLiteral("Depends"),
                                                            QStringLiteral("Description")});
        QCOMPARE(fields.exitCode, 0);
        // The newline is part of the match, so a longer package name starting with quva-client
        // does not pass.
        QVERIFY2(fields.output.contains(QLatin1String("Package: quva-client\n")), qPrintable(fields.output));
        QVERIFY2(fields.output.contains(QRegularExpression(QStringLiteral("Maintainer: .+ <.+@.+>\n"))),
                 qPrintable(fields.output));
        // Computed from the linked libraries, the engine's render process with them.
        for (const char *package : {"libqt6webenginewidgets6", "libqt6webenginecore6-bin", "libqt6widgets6", "libc6"})
            QVERIFY2(fields.output.contains(QRegularExpression(QStringLiteral("Depends: .*\\b%1 \\(>=")
                                                                   .arg(QRegularExpression::escape(QLatin1String(package))))),
                     qPrintable(fields.output));
        // A continuation line starts with a space, so this asks for a long description below the
        // one-line summary.
        QVERIFY2(fields.output.contains(QRegularExpression(QStringLiteral("Description: .+\n .+"))), qPrintable(fields.output));
    }
};

// Runs on a QCoreApplication, so no display is needed. Painting into a QImage works without one.
QTEST_GUILESS_MAIN(TestInstallation)
#include "tst_installation.moc"
